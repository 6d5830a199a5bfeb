#pragma once

#include "prices/CalculoPrecios.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class Conexion;
class Transaccion;

// Terminación, redondeo y margen mínimo por lista de precios, en la tabla propia
// TLV_CMP_PRECIOS_EXTRA (la crea el instalador con los objetos propios del programa).
// Una base sin la tabla trabaja como antes: sin terminaciones ni margen mínimo.
namespace ReglasListas {

inline const QString Tabla = QStringLiteral("TLV_CMP_PRECIOS_EXTRA");

// La base tiene la tabla
bool HayTabla(Conexion &bd, Transaccion &t);
// Reglas guardadas por id de lista; sin la tabla, ninguna
QHash<int, CalculoPrecios::ReglaPrecio> Lee(Conexion &bd, Transaccion &t);
// Reemplaza todas las reglas dentro de 't' (la transacción de quien guarda las listas); sólo se
// escriben las que tienen terminación o margen mínimo. Lanza ErrorFb.
void Reemplaza(Conexion &bd, Transaccion &t, const QList<QPair<int, CalculoPrecios::ReglaPrecio>> &reglas);

// Valores guardados: centavos de la terminación (nulo: ninguna) y letra del redondeo
// ("A" arriba, "B" abajo, "C" al más cercano)
QVariant ValorTerminacion(CalculoPrecios::Terminacion t);
CalculoPrecios::Terminacion TerminacionDe(const QVariant &v);
QString LetraRedondeo(CalculoPrecios::Redondeo r);
CalculoPrecios::Redondeo RedondeoDe(const QString &letra);

// Opciones de las listas desplegables, en orden
const QList<CalculoPrecios::Terminacion> &Terminaciones();
const QList<CalculoPrecios::Redondeo> &Redondeos();
QString TextoTerminacion(CalculoPrecios::Terminacion t); // "Sin terminación", ".00", ".50" ...
QString TextoRedondeo(CalculoPrecios::Redondeo r);       // "Hacia arriba", "Hacia abajo", "Al más cercano"

} // namespace ReglasListas
