# Shared by scripts/build and scripts/test.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# What building the plug-in needs on Debian 12.
build_packages=(
    build-essential cmake ninja-build pkg-config git ca-certificates
    juce-modules-source
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev
    libwebkit2gtk-4.1-dev
)

# What the tests need on top.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    chromium
    xvfb x11-utils imagemagick xdotool
    calf-plugins
    g++-aarch64-linux-gnu
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the packages that are not installed yet; a warm machine pays nothing.
install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Installs the npm packages pinned by package-lock.json, when the lock file changed since the last install.
# Node.js comes from Debian unless the machine already has one.
install_node_packages() {
    [ -f "$repo_root/package.json" ] || return 0
    command -v npm >/dev/null 2>&1 || install_packages nodejs npm
    local stamp="$repo_root/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$repo_root/package-lock.json" -nt "$stamp" ]; then
        (cd "$repo_root" && npm ci --no-audit --no-fund)
    fi
}

jobs=$(nproc 2>/dev/null || echo 4)
