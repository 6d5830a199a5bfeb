#!/bin/sh
# Sustituto de ptComm para las pruebas. Anota en $PTCOMM_REGISTRO la carpeta de trabajo y sus
# argumentos, uno por renglón. Con $PTCOMM_MODO: "falla" termina con código 3, "duerme" tarda 30 s
# (en un proceso hijo, cuyo número deja en $PTCOMM_REGISTRO.pid).
# Con el guion batch_up.txt copia $PTCOMM_CONTEO como conteo.txt junto al guion.
reg="${PTCOMM_REGISTRO:?falta PTCOMM_REGISTRO}"
{ pwd; for a in "$@"; do printf '%s\n' "$a"; done; } > "$reg.tmp" && mv "$reg.tmp" "$reg"
case "${PTCOMM_MODO:-}" in
  falla) exit 3 ;;
  duerme) sleep 30 & echo $! > "$reg.pid"; wait ;;
esac
for a in "$@"; do
  case "$a" in
    /batch:*batch_up.txt)
      if [ -n "${PTCOMM_CONTEO:-}" ]; then
        guion="${a#/batch:}"
        cp "$PTCOMM_CONTEO" "$(dirname "$guion")/conteo.txt"
      fi ;;
  esac
done
exit 0
