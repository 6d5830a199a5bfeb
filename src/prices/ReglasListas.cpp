/*
 * Reads and writes the per-list ending, rounding and minimum-margin rules in their own table, and
 * converts those settings to and from stored values and dropdown captions. Every database function
 * takes the caller's transaction. Lee and HayTabla only read, and Reemplaza deletes and inserts
 * inside the transaction it is given, so the caller commits or rolls back.
 */
#include "prices/ReglasListas.h"

#include "db/fbConsulta.h"
#include "db/fbTransaccion.h"

using namespace CalculoPrecios;

namespace ReglasListas {

// Looks the table name up in the Firebird system catalog, so a database without the table gives
// false instead of a query error.
bool HayTabla(Conexion &bd, Transaccion &t)
{
    Consulta q(bd, t);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM rdb$relations WHERE rdb$relation_name = :n"));
    q.asigna(QStringLiteral("n"), Tabla);
    q.ejecuta();
    const bool hay = q.campo(0).entero() > 0;
    q.cierra();
    return hay;
}

QHash<int, ReglaPrecio> Lee(Conexion &bd, Transaccion &t)
{
    QHash<int, ReglaPrecio> r;
    // A database without the table gives an empty hash, and every list then behaves as having no
    // rule.
    if (!HayTabla(bd, t))
        return r;
    Consulta q(bd, t);
    q.setSql(QStringLiteral("SELECT precio_empresa_id, terminacion, redondeo, margen_minimo\n"
                            "FROM tlv_cmp_precios_extra"));
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        ReglaPrecio regla;
        // A null ending becomes Ninguna. A number that matches no listed ending also becomes
        // Ninguna inside TerminacionDe.
        regla.terminacion = q.campo(1).esNulo() ? Terminacion::Ninguna : TerminacionDe(q.campo(1).entero());
        regla.redondeo = RedondeoDe(q.campo(2).texto());
        if (!q.campo(3).esNulo())
            regla.margenMinimo = q.campo(3).moneda();
        // QHash::insert replaces an existing key, so if an id repeats, the last row read wins.
        r.insert(int(q.campo(0).entero()), regla);
    }
    q.cierra();
    return r;
}

void Reemplaza(Conexion &bd, Transaccion &t, const QList<QPair<int, ReglaPrecio>> &reglas)
{
    Consulta borra(bd, t);
    borra.setSql(QStringLiteral("DELETE FROM tlv_cmp_precios_extra"));
    borra.ejecuta();
    Consulta inserta(bd, t);
    inserta.setSql(QStringLiteral("INSERT INTO tlv_cmp_precios_extra\n"
                                  "(precio_empresa_id, terminacion, redondeo, margen_minimo)\n"
                                  "VALUES (:id, :terminacion, :redondeo, :margen)"));
    for (const auto &[id, regla] : reglas) {
        // A rule with neither an ending nor a minimum margin writes no row, even when its rounding
        // is not Cercano. Its rounding is therefore not stored.
        if (regla.terminacion == Terminacion::Ninguna && !regla.margenMinimo)
            continue;
        inserta.asigna(QStringLiteral("id"), id);
        inserta.asigna(QStringLiteral("terminacion"), ValorTerminacion(regla.terminacion));
        inserta.asigna(QStringLiteral("redondeo"), LetraRedondeo(regla.redondeo));
        // Both branches assign the margin parameter, so each row sets it rather than relying on
        // what the reused query held for the previous row.
        if (regla.margenMinimo)
            inserta.asigna(QStringLiteral("margen"), *regla.margenMinimo);
        else
            inserta.asignaNulo(QStringLiteral("margen"));
        inserta.ejecuta();
    }
}

QVariant ValorTerminacion(Terminacion t)
{
    return t == Terminacion::Ninguna ? QVariant() : QVariant(qint64(t));
}

// Only values in Terminaciones are accepted. A new ending must be added there, or it is read back
// as Ninguna.
Terminacion TerminacionDe(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Terminacion::Ninguna;
    bool ok = false;
    const qint64 c = v.toLongLong(&ok);
    if (!ok)
        return Terminacion::Ninguna;
    for (Terminacion t : Terminaciones())
        if (t != Terminacion::Ninguna && qint64(t) == c)
            return t;
    return Terminacion::Ninguna;
}

QString LetraRedondeo(Redondeo r)
{
    switch (r) {
    case Redondeo::Arriba: return QStringLiteral("A");
    case Redondeo::Abajo: return QStringLiteral("B");
    case Redondeo::Cercano: break;
    }
    return QStringLiteral("C");
}

Redondeo RedondeoDe(const QString &letra)
{
    // Trimmed and upper-cased, so " a" reads as Arriba. Empty or unknown text falls to Cercano.
    const QString l = letra.trimmed().toUpper();
    if (l == QLatin1String("A"))
        return Redondeo::Arriba;
    if (l == QLatin1String("B"))
        return Redondeo::Abajo;
    return Redondeo::Cercano;
}

const QList<Terminacion> &Terminaciones()
{
    // The list order is the dropdown order, with Ninguna first.
    static const QList<Terminacion> l{Terminacion::Ninguna, Terminacion::Cero, Terminacion::Cincuenta,
                                      Terminacion::Noventa, Terminacion::NoventaYNueve};
    return l;
}

const QList<Redondeo> &Redondeos()
{
    static const QList<Redondeo> l{Redondeo::Arriba, Redondeo::Abajo, Redondeo::Cercano};
    return l;
}

QString TextoTerminacion(Terminacion t)
{
    if (t == Terminacion::Ninguna)
        return QStringLiteral("Sin terminación");
    // The enum value is printed as two-digit cents, so a value of 5 would show ".05".
    return QStringLiteral(".%1").arg(int(t), 2, 10, QLatin1Char('0'));
}

QString TextoRedondeo(Redondeo r)
{
    switch (r) {
    case Redondeo::Arriba: return QStringLiteral("Hacia arriba");
    case Redondeo::Abajo: return QStringLiteral("Hacia abajo");
    case Redondeo::Cercano: break;
    }
    return QStringLiteral("Al más cercano");
}

} // namespace ReglasListas
