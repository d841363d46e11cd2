#!/usr/bin/env bash
# Builds a Release build in build-package and the station's Debian package from it,
# build-package/selvana_<version>_amd64.deb, and checks the package with lintian.
# Further arguments go to cmake (e.g. -DCMAKE_CXX_COMPILER_LAUNCHER=ccache).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
# Hardened as Debian builds its packages.
"$top/scripts/build.sh" "$top/build-package" -DCMAKE_BUILD_TYPE=Release \
  -DSELVANA_BUILD_TESTS=OFF -DSELVANA_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now" "$@"
rm -f "$top"/build-package/selvana_*.deb
(cd "$top/build-package" && cpack >/dev/null)
package=$(ls "$top"/build-package/selvana_*.deb)
lintian --fail-on error "$package"
echo "Package: $package"
echo "Install: sudo apt-get install $package"
