#!/usr/bin/env bash
# Segunda pasada de las pruebas: toda la suite compilada con clang, AddressSanitizer y
# UndefinedBehaviorSanitizer, contra el servidor real, y después cada arnés de libFuzzer de esa
# misma compilación un tiempo acotado. La llama pruebas.sh (que ya arrancó Firebird y exportó sus
# variables). ETQ_FUZZ_SEGUNDOS fija los segundos de cada arnés (60 por omisión).
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
san="${ETQ_BUILD_SAN:-$raiz/build-san}"
segundos="${ETQ_FUZZ_SEGUNDOS:-60}"

# clang y su runtime de sanitizadores y libFuzzer sólo hacen falta aquí
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo -E); fi
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$raiz/tests/fuzz/lsan.supp:print_suppressions=0"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$raiz}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

echo "== Suite con sanitizadores ($san)"
inicio=$SECONDS
CC=clang CXX=clang++ cmake -S "$raiz" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DETQ_SANITIZAR=ON >/dev/null
cmake --build "$san" -j "$(nproc)"
echo "Compilación: $((SECONDS - inicio)) s"
(cd "$san" && ctest --output-on-failure -j "$(nproc)" "$@")
[ $# -eq 0 ] || exit 0

echo "== Arneses de fuzzing, $segundos s cada uno"
arneses=()
for f in "$raiz"/tests/fuzz/fuzz_*.cpp; do arneses+=("$(basename "$f" .cpp)"); done
trabajo="$(mktemp -d /tmp/etq-fuzz.XXXXXX)"
trap 'rm -rf "$trabajo"' EXIT

corre() {
  local a="$1" nombre="${1#fuzz_}"
  mkdir -p "$trabajo/$nombre/corpus" "$trabajo/$nombre/fallas"
  cp "$raiz/tests/fuzz/corpus/$nombre/"* "$trabajo/$nombre/corpus/"
  if (cd "$trabajo/$nombre" && "$san/$a" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=1024 \
        -print_final_stats=1 -artifact_prefix="$trabajo/$nombre/fallas/" corpus >salida.txt 2>&1); then
    echo "$a: $(awk '/stat::number_of_executed_units/ {print $2}' "$trabajo/$nombre/salida.txt") casos," \
         "$(awk '/stat::peak_rss_mb/ {print $2}' "$trabajo/$nombre/salida.txt") MB, 0 fallas"
  else
    {
      echo "$a: FALLA"
      tail -60 "$trabajo/$nombre/salida.txt"
      for c in "$trabajo/$nombre/fallas/"*; do
        [ -e "$c" ] && { echo "Caso que falla ($c), en base64:"; base64 -w0 "$c"; echo; }
      done
    } >&2
    return 1
  fi
}

# Un arnés por núcleo a la vez
fallas=0
pids=()
for a in "${arneses[@]}"; do
  corre "$a" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$(nproc)" ]; then
    wait "${pids[0]}" || fallas=$((fallas + 1))
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || fallas=$((fallas + 1)); done
if [ "$fallas" -gt 0 ]; then
  echo "$fallas arneses fallaron" >&2
  exit 1
fi
echo "Arneses: ${#arneses[@]} corridos, 0 fallas"
