# Installs the Debian 12 packages the build (and with "test", the tests) needs,
# only those that are missing. Sourced by run.sh and test.sh.
wyrm_install_packages() {
    local packages="cmake g++ ninja-build pkg-config libsdl2-dev libgl-dev libgl1-mesa-dev
        libgl1-mesa-dri libglx-mesa0 libx11-dev libgtest-dev libbenchmark-dev"
    if [ "${1:-}" = test ]; then
        # clang with libFuzzer and the sanitizer runtimes, for the fuzz targets.
        packages="$packages xvfb xauth xdotool x11-utils x11-apps imagemagick xfonts-base clang libclang-rt-14-dev"
    fi
    local missing=""
    for p in $packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends $missing
}
