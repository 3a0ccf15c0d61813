#!/bin/sh
# The plug-in links only the system runtime, and exports its entry point
# get_providers under its plain C name and nothing of its own beside it.
# Further arguments name runtime libraries that a sanitized build adds
# (glob patterns, such as libasan.so.*).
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

# Every symbol the plug-in may export. Besides the entry point, the type
# information, type names and vtables of the host SDK's classes whose
# members are all inline: every module that uses them carries a copy, and
# the plug-in's stay visible so that the dynamic linker binds it to the
# host's. Which of them the compiler emits depends on the build.
exportable() {
    case $1 in
        get_providers) return 0 ;;
        _ZTI8Provider|_ZTS8Provider|_ZTV8Provider) return 0 ;;
        _ZTI19XRBSPDeviceProvider|_ZTS19XRBSPDeviceProvider|_ZTV19XRBSPDeviceProvider) return 0 ;;
        _ZTI16VDeviceInterface|_ZTS16VDeviceInterface|_ZTV16VDeviceInterface) return 0 ;;
    esac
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

defined='$1 ~ /^[0-9]+:$/ && $5 != "LOCAL" && $7 != "UND" { print $8 }'
exported=$("$readelf" --dyn-syms -W "$plugin" | awk "$defined")
for symbol in $exported; do
    if ! exportable "$symbol"; then
        echo "unexpected export: $symbol"
        status=1
    fi
done
echo "exports:" $exported

entry='$5 == "GLOBAL" && $6 == "DEFAULT" && $7 != "UND" && $8 == "get_providers"'
if "$readelf" --dyn-syms -W "$plugin" | awk "$entry" | grep -q .; then
    echo "exports get_providers"
else
    echo "get_providers is not exported under its plain name"
    status=1
fi
exit $status
