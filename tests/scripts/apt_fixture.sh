# A machine's apt as a test sets it up under one directory, used through
# APT_CONFIG: its sources, its configuration parts, the lists that
# `apt-get update` would have fetched (Release files and empty Packages
# lists), and dpkg's status and apt's cache, beside which apt and dpkg
# take their locks. Nothing is fetched. Sourced by the tests;
# `apt_fixture DIR` first, then `apt_fixture_lists` for each repository
# the sources name.

apt_fixture() {
    fixture=$1
    mkdir -p "$fixture/etc/sources.list.d" "$fixture/etc/apt.conf.d" \
        "$fixture/etc/preferences.d" "$fixture/lists/partial" "$fixture/dpkg" \
        "$fixture/cache/archives/partial"
    : > "$fixture/dpkg/status"
    cat > "$fixture/apt.conf" <<CONF
Dir::Etc "$fixture/etc";
Dir::Etc::main "/dev/null";
Dir::State::lists "$fixture/lists";
Dir::State::status "$fixture/dpkg/status";
Dir::Cache "$fixture/cache";
CONF
    APT_CONFIG=$fixture/apt.conf
    export APT_CONFIG
    unset http_proxy https_proxy
}

# URI SUITE ORIGIN LABEL CODENAME [ARCHITECTURE]: the fetched lists of the
# repository's main component, for the machine's architecture by default.
apt_fixture_lists() {
    name=$(printf '%s' "${1#*://}" | sed 's#/*$##; s#/#_#g')_dists_$2
    printf 'Origin: %s\nLabel: %s\nSuite: %s\nCodename: %s\nComponents: main\n' \
        "$3" "$4" "$2" "$5" > "$fixture/lists/${name}_Release"
    : > "$fixture/lists/${name}_main_binary-${6:-$(dpkg --print-architecture)}_Packages"
}

# The release this machine runs, by its codename.
machine_codename() {
    (. /etc/os-release && printf '%s\n' "${VERSION_CODENAME:?}")
}
