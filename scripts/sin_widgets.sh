#!/usr/bin/env sh
# Comprueba con ldd que los programas dados no cargan Qt Widgets ni Qt PrintSupport (el núcleo del
# motor de formas). Falla también si ldd no ve Qt Gui: así no pasa por no leer nada.
falla=0
[ $# -gt 0 ] || { echo "Uso: sin_widgets.sh PROGRAMA..." >&2; exit 2; }
for programa in "$@"; do
  bibliotecas="$(ldd "$programa")" || { echo "ldd no pudo leer $programa" >&2; falla=1; continue; }
  if ! printf '%s\n' "$bibliotecas" | grep -q 'libQt6Gui'; then
    echo "$programa: ldd no muestra Qt Gui" >&2
    falla=1
  fi
  if printf '%s\n' "$bibliotecas" | grep -iE 'widgets|printsupport' >&2; then
    echo "$programa: carga Qt Widgets o Qt PrintSupport" >&2
    falla=1
  fi
done
[ $falla -eq 0 ] && echo "$# programas sin Qt Widgets"
exit $falla
