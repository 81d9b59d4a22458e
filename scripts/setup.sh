#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, and
# only those that are missing. Extra package names may be passed as arguments.
set -euo pipefail

packages=(g++ clang clang-format cmake ninja-build libgtest-dev libbenchmark-dev nlohmann-json3-dev zlib1g-dev libcli11-dev
          pkg-config libabsl-dev python3 python3-numpy python3-scipy python3-statsmodels python3-matplotlib
          python3-jsonschema chromium "$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "installing: ${missing[*]}"
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  # apt reads a name it does not know as a pattern: only exact names go to it.
  for package in "${missing[@]}"; do
    if [[ ! $package =~ ^[a-z0-9][a-z0-9+.-]+$ ]] ||
       ! apt-cache show --no-all-versions -- "$package" 2>/dev/null | grep -qxF "Package: $package"; then
      echo "setup.sh: no Debian package is named '$package'; nothing installed" >&2
      exit 1
    fi
  done
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
