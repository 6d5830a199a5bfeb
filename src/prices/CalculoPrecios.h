#pragma once

#include "common/Moneda.h"

#include <QList>
#include <optional>

// Aritmética de los cambios de precio, exacta sobre importes en diezmilésimas.
// El redondeo de precios (décimos) y de porcentajes (centésimos) vive sólo aquí, a la par.
namespace CalculoPrecios {

// Precio redondeado a décimos, mitades a la par (10.25 -> 10.2, 10.75 -> 10.8)
Moneda RedondeaPrecio(Moneda precio);
// Porcentaje redondeado a centésimos, a la par
Moneda RedondeaPorcentaje(Moneda porcentaje);

// Precio sugerido: costo más (aumenta) o menos el porcentaje del costo, a décimos.
// Sin valor cuando daría cero o negativo.
std::optional<Moneda> PrecioSugerido(Moneda costo, Moneda porcentaje, bool aumenta);

// Porcentaje que da 'precio' (redondeado antes a décimos) sobre el costo, a centésimos:
// precio/costo - 1 al aumentar, 1 - precio/costo al disminuir; 0 con costo no positivo.
Moneda PorcentajeDePrecio(Moneda precio, Moneda costo, bool aumenta);

// Factor de impuestos: cada porcentaje se aplica por turno y cada paso se redondea a décimos
Moneda AgregaImpuestos(Moneda neto, const QList<Moneda> &porcentajes);
// El inverso de AgregaImpuestos: quita los impuestos en orden inverso, cada paso a décimos
Moneda QuitaImpuestos(Moneda conImpuestos, const QList<Moneda> &porcentajes);

// Sentido del porcentaje de una lista: en modo markup manda AumentarMarkup, si no la lista
inline bool Aumenta(bool modoMarkup, bool aumentarMarkup, bool incLista)
{
    return modoMarkup ? aumentarMarkup : incLista;
}

} // namespace CalculoPrecios
