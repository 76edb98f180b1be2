# Installs the Debian 12 packages the build and the tests need, only those that are missing.
# Sourced by run.sh and test.sh.
QUELBO_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev fonts-ipafont-gothic poppler-utils
  clang libclang-rt-14-dev libsqlite3-dev dpkg-dev desktop-file-utils appstream lintian locales
  libcurl4-openssl-dev libsimdjson-dev qtkeychain-qt6-dev openssl ca-certificates)

quelbo_install_missing() {
  local missing=()
  for p in "${QUELBO_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
