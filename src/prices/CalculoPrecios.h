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

// Terminación del precio sugerido de una lista: los centavos con que termina
enum class Terminacion { Ninguna = -1, Cero = 0, Cincuenta = 50, Noventa = 90, NoventaYNueve = 99 };
// Hacia dónde se mueve el precio para tomar la terminación
enum class Redondeo { Arriba, Abajo, Cercano };

// Regla de precios de una lista: terminación, redondeo y margen mínimo (% sobre el costo)
struct ReglaPrecio
{
    Terminacion terminacion = Terminacion::Ninguna;
    Redondeo redondeo = Redondeo::Cercano;
    std::optional<Moneda> margenMinimo;
    bool operator==(const ReglaPrecio &) const = default;
};

// Lleva un precio positivo a la terminación. Arriba: el menor precio con la terminación que no
// baja; abajo: el mayor que no sube; cercano: el más próximo, y en empate el de arriba. Un precio
// que ya la tiene se queda. Nunca da cero ni negativo: si bajar no deja precio, se sube
// (0.30 con .50 hacia abajo da 0.50). Sin terminación, o con un precio no positivo, no cambia.
Moneda AplicaTerminacion(Moneda precio, Terminacion terminacion, Redondeo redondeo);

// Precio sugerido de una lista con su regla: costo ± porcentaje a décimos y luego la
// terminación. El porcentaje que se muestra es el que da el precio final (a centésimos, sin
// redondear el precio); sin terminación es el mismo porcentaje. Sin valor si daría cero o negativo.
struct Sugerido
{
    Moneda precio;
    Moneda porcentaje;
};
std::optional<Sugerido> PrecioSugeridoConRegla(Moneda costo, Moneda porcentaje, bool aumenta, const ReglaPrecio &regla);

// Margen del precio sobre el costo en %, a centésimos (precio/costo - 1); sin valor con costo no positivo
std::optional<Moneda> MargenSobreCosto(Moneda precio, Moneda costo);
// El precio queda por debajo del margen mínimo: precio < costo × (1 + mínimo/100), exacto.
// Sin mínimo o con costo no positivo nunca.
bool BajoMargenMinimo(Moneda precio, Moneda costo, const std::optional<Moneda> &minimo);

// Sentido del porcentaje de una lista: en modo markup manda AumentarMarkup, si no la lista
inline bool Aumenta(bool modoMarkup, bool aumentarMarkup, bool incLista)
{
    return modoMarkup ? aumentarMarkup : incLista;
}

} // namespace CalculoPrecios
