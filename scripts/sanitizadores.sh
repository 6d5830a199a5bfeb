#!/usr/bin/env bash
# Segunda pasada de las pruebas: toda la suite compilada con AddressSanitizer y
# UndefinedBehaviorSanitizer contra el servidor real, y cada arnés de libFuzzer un tiempo acotado.
# La llama pruebas.sh (que ya arrancó Firebird y exportó sus variables); también se puede correr sola
# después de pruebas.sh. ETQ_FUZZ_SEGUNDOS fija los segundos de cada arnés (60 por omisión).
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
san="${ETQ_BUILD_SAN:-$raiz/build-san}"
fuzz="${ETQ_BUILD_FUZZ:-$raiz/build-fuzz}"
segundos="${ETQ_FUZZ_SEGUNDOS:-60}"

# clang y su runtime de sanitizadores/libFuzzer sólo hacen falta aquí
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

echo "== Suite con sanitizadores ($san)"
cmake -S "$raiz" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DETQ_SANITIZAR=ON >/dev/null
cmake --build "$san" -j "$(nproc)"
(cd "$san" && ctest --output-on-failure -j "$(nproc)")

echo "== Arneses de fuzzing, $segundos s cada uno ($fuzz)"
CC=clang CXX=clang++ cmake -S "$raiz" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DETQ_FUZZ=ON >/dev/null
arneses=()
for f in "$raiz"/tests/fuzz/fuzz_*.cpp; do arneses+=("$(basename "$f" .cpp)"); done
cmake --build "$fuzz" -j "$(nproc)" --target "${arneses[@]}"
trabajo="$(mktemp -d /tmp/etq-fuzz.XXXXXX)"
trap 'rm -rf "$trabajo"' EXIT
fallas=0
for a in "${arneses[@]}"; do
  nombre="${a#fuzz_}"
  mkdir -p "$trabajo/$nombre/corpus" "$trabajo/$nombre/fallas"
  cp "$raiz/tests/fuzz/corpus/$nombre/"* "$trabajo/$nombre/corpus/"
  if "$fuzz/$a" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
       -artifact_prefix="$trabajo/$nombre/fallas/" "$trabajo/$nombre/corpus" >"$trabajo/$nombre/salida.txt" 2>&1; then
    echo "$a: $(grep -m1 'stat::number_of_executed_units' "$trabajo/$nombre/salida.txt" | awk '{print $2}') casos, 0 fallas"
  else
    fallas=$((fallas + 1))
    echo "$a: FALLA" >&2
    tail -60 "$trabajo/$nombre/salida.txt" >&2
    for c in "$trabajo/$nombre/fallas/"*; do
      [ -e "$c" ] && { echo "Caso que falla ($c), en base64:" >&2; base64 -w0 "$c" >&2; echo >&2; }
    done
  fi
done
if [ "$fallas" -gt 0 ]; then
  echo "$fallas arneses fallaron" >&2
  exit 1
fi
echo "Arneses: ${#arneses[@]} corridos, 0 fallas"
