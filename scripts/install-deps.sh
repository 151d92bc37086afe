#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again.
set -euo pipefail

packages=(
  g++ cmake ninja-build make python3-dev pybind11-dev
  python3-pytest python3-pytest-timeout python3-pytest-xdist
  git git-lfs openssh-client openssh-server locales
  subversion apache2 libapache2-mod-svn
  cloc
  libssl-dev
  libexpat1-dev
  clang gcc
  libclang-rt-14-dev   # libFuzzer and the sanitizer runtimes of clang (make fuzz)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Root only for what is missing: with everything in place nothing below runs as root.
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
  if [ ${#missing[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
    echo "install-deps: missing Debian packages: ${missing[*]}; install them as root (apt-get install)" >&2
    exit 1
  fi
fi

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Some git runs use LC_ALL=en_US.UTF-8; without the locale tools warn on stderr.
if ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(en_US.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen || echo 'en_US.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
