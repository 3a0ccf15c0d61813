#!/bin/sh
# The plug-in links only the system runtime and exports get_providers
# under its plain C name.
set -eu
plugin=$1
readelf=${READELF:-readelf}

needed=$("$readelf" -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
status=0
for library in $needed; do
    case $library in
        libstdc++.so.*|libm.so.*|libgcc_s.so.*|libc.so.*|ld-linux*) ;;
        *) echo "unexpected dependency: $library"; status=1 ;;
    esac
done
echo "dependencies:" $needed

if "$readelf" --dyn-syms -W "$plugin" | awk '$5 == "GLOBAL" && $7 != "UND" && $8 == "get_providers"' | grep -q .; then
    echo "exports get_providers"
else
    echo "get_providers is not exported under its plain name"
    status=1
fi
exit $status
