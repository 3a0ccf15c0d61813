# A user who is not root, with sudo: stand-ins for id (uid 1000) and sudo
# in a directory BIN to put first on PATH. sudo clears the environment as
# sudo does, keeping PATH and taking VAR=VALUE words, marks the commands it
# runs with AS_ROOT=1 and writes each command line into LOG. Sourced by the
# tests: `sudo_fixture BIN LOG`.

sudo_fixture() {
    mkdir -p "$1"
    cat > "$1/id" <<STUB
#!/bin/sh
[ "\$*" = -u ] && echo 1000 || exec /usr/bin/id "\$@"
STUB
    cat > "$1/sudo" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >> "$2"
exec env -i PATH="\$PATH" AS_ROOT=1 "\$@"
STUB
    chmod +x "$1/id" "$1/sudo"
}
