#!/usr/bin/env bash
# Configura y compila en la carpeta indicada (por omisión build/).
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$raiz/build}"
# ccache con rutas relativas a la copia del repositorio: otra copia en la misma máquina (otra
# carpeta, otra compilación) aprovecha lo ya compilado
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$raiz}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S "$raiz" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ETQ_TIPO_COMPILACION:-RelWithDebInfo}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
