#!/bin/sh
# The plug-in links only the system runtime and exports get_providers
# under its plain C name. Further arguments name runtime libraries that a
# sanitized build adds (glob patterns, such as libasan.so.*).
set -eu
plugin=$1
shift
readelf=${READELF:-readelf}

allowed() {
    case $1 in
        libstdc++.so.*|libm.so.*|libgcc_s.so.*|libc.so.*|ld-linux*) return 0 ;;
    esac
    for runtime in "$@"; do
        case $1 in
            $runtime) return 0 ;;
        esac
    done
    return 1
}

needed=$("$readelf" -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
status=0
for library in $needed; do
    if ! allowed "$library" "$@"; then
        echo "unexpected dependency: $library"
        status=1
    fi
done
echo "dependencies:" $needed

if "$readelf" --dyn-syms -W "$plugin" | awk '$5 == "GLOBAL" && $7 != "UND" && $8 == "get_providers"' | grep -q .; then
    echo "exports get_providers"
else
    echo "get_providers is not exported under its plain name"
    status=1
fi
exit $status
