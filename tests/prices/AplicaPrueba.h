/*
 * Builds a test ERP with generated articles and one company, opens a session on it and keeps a
 * separate administrator connection for setting up and checking data. ErpCambios' constructor
 * stops early and leaves error set when creation or the session fails, so tests must check sesion
 * before using the helpers. filas, ejecuta, creaDocumento, precio and estatus each open their own
 * transaction on the administrator connection and commit it, so data is committed before the code
 * under test reads it. creaDocumento writes a document's rows and its list configuration under one
 * new folio.
 */
#pragma once
// Apoyo de las pruebas de aplicar, cancelar e imprimir cambios de precios: un ERP con
// artículos generados (nombres con coma), el esquema propio y documentos escritos a mano.

#include "BasePrueba.h"
#include "Entorno.h"
#include "ErpPrueba.h"
#include "SesionPrueba.h"

#include "app/Sesion.h"
#include "common/Moneda.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace AplicaPrueba {

// Shorthand for QStrings from UTF-8 literals, used for SQL text and parameter names.
inline QString S(const char *t) { return QString::fromUtf8(t); }

// Renglón de un documento: artículo, lista, precio nuevo (nulo si vacío) y utilidad
struct Renglon
{
    qint64 art;
    qint64 lista;
    // An empty value is written as SQL NULL in the precio column by creaDocumento.
    std::optional<Moneda> precio;
    Moneda utilidad = Moneda::deTexto(QStringLiteral("25"));
};

using Llave = std::pair<qint64, qint64>; // artículo, lista

struct ErpCambios
{
    ErpPrueba::Erp erp;
    // Created before the environment variables are set so they can point into it.
    std::unique_ptr<QTemporaryDir> carpeta;
    std::unique_ptr<Sesion> sesion;
    std::unique_ptr<Conexion> admin; // SYSDBA, para preparar y revisar
    QString error;
    std::vector<qint64> articulos;   // ids en orden
    std::vector<qint64> listas;      // PRECIOS_EMPRESA en orden de posición
    qint64 monedaLocal = 0, dolar = 0;
    // creaDocumento reads and advances this, so each document from one ErpCambios gets a distinct
    // folio.
    int siguienteFolio = 1;

    explicit ErpCambios(int nArticulos)
    {
        carpeta = std::make_unique<QTemporaryDir>();
        // Keeps configuration and data files written during the test inside the temporary
        // directory.
        qputenv("XDG_CONFIG_HOME", carpeta->path().toUtf8());
        qputenv("XDG_DATA_HOME", (carpeta->path() + QStringLiteral("/datos")).toUtf8());
        ErpPrueba::Opciones o;
        o.demo = false;
        o.articulos = nArticulos;
        o.empresas = QStringList{QStringLiteral("Cambios")};
        erp = ErpPrueba::crea(o);
        // On failure only error is set; articulos and listas stay empty and sesion stays null.
        if (!erp.ok) {
            error = erp.error;
            return;
        }
        // SesionPrueba::abre writes its own failure text into error.
        sesion = SesionPrueba::abre(erp, {}, &error);
        if (!sesion)
            return;
        admin = BasePrueba::conecta(erp.empresaBd());
        for (const auto &f : filas(S("SELECT articulo_id FROM articulos ORDER BY articulo_id")))
            articulos.push_back(f[0].toLongLong());
        for (const auto &f : filas(S("SELECT precio_empresa_id FROM precios_empresa ORDER BY posicion")))
            listas.push_back(f[0].toLongLong());
        // Takes row zero of each result; with several non-local currencies, dolar gets whichever
        // the query returns first.
        monedaLocal = filas(S("SELECT moneda_id FROM monedas WHERE es_moneda_local = 'S'"))[0][0].toLongLong();
        dolar = filas(S("SELECT moneda_id FROM monedas WHERE es_moneda_local = 'N'"))[0][0].toLongLong();
    }

    // Filas de una consulta del administrador (transacción propia, confirmada)
    std::vector<QVariantList> filas(const QString &sql, const std::map<QString, QVariant> &params = {})
    {
        Transaccion t(*admin);
        Consulta q(*admin, t);
        q.setSql(sql);
        for (const auto &[k, v] : params)
            q.asigna(k, v);
        std::vector<QVariantList> r;
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            QVariantList f;
            for (int i = 0; i < q.numCampos(); ++i)
                f << (q.campo(i).esNulo() ? QVariant() : q.campo(i).variante());
            r.push_back(f);
        }
        // Even a read-only query is committed so the transaction ends before the next helper call.
        t.confirma();
        return r;
    }
    void ejecuta(const QString &sql, const std::map<QString, QVariant> &params = {})
    {
        Transaccion t(*admin);
        Consulta q(*admin, t);
        q.setSql(sql);
        for (const auto &[k, v] : params)
            q.asigna(k, v);
        q.ejecuta();
        t.confirma();
    }

    // Documento pendiente nuevo con sus renglones y su configuración (listas e INC)
    QString creaDocumento(const std::vector<Renglon> &renglones, const std::map<qint64, QString> &inc = {},
                          const QString &estatus = QStringLiteral("P"))
    {
        // AP plus the counter padded to seven digits: counter 3 gives "AP0000003".
        const QString folio = QStringLiteral("AP%1").arg(siguienteFolio++, 7, 10, QLatin1Char('0'));
        Transaccion t(*admin);
        Consulta q(*admin, t);
        q.setSql(S("INSERT INTO tlv_cambio_precios (folio, fecha, precio_empresa_id, articulo_id, precio, precioa,"
                   " utilidad, costo_ultima_compra, estatus, tlv_camb_pre_id)"
                   " VALUES (:fol, CURRENT_DATE, :lst, :art, :pre, 0, :ut, 10, :est, NEXT VALUE FOR gen_tlv_camb_prec)"));
        // One insert statement is reused for every row, with all parameters bound again each time.
        for (const Renglon &r : renglones) {
            q.asigna(S("fol"), folio);
            q.asigna(S("lst"), r.lista);
            q.asigna(S("art"), r.art);
            if (r.precio)
                q.asigna(S("pre"), *r.precio);
            else
                q.asignaNulo(S("pre"));
            q.asigna(S("ut"), r.utilidad);
            q.asigna(S("est"), estatus);
            q.ejecuta();
        }
        Consulta qc(*admin, t);
        qc.setSql(S("INSERT INTO tlv_camp_config (precio_empresa_id, nombre, ut_sugerida, posicion, folio, inc)"
                    " VALUES (:lst, :nom, 25, :pos, :fol, :inc)"));
        int pos = 0;
        // std::map iterates by list id, so positions 0, 1, ... follow ascending list id, not the
        // order the caller wrote.
        for (const auto &[lista, i] : inc) {
            qc.asigna(S("lst"), lista);
            qc.asigna(S("nom"), QStringLiteral("L%1").arg(lista));
            qc.asigna(S("pos"), pos++);
            qc.asigna(S("fol"), folio);
            qc.asigna(S("inc"), i);
            qc.ejecuta();
        }
        // Rows and configuration are committed together.
        t.confirma();
        return folio;
    }

    // Precio en moneda local (nulo si no hay fila)
    std::optional<Moneda> precio(qint64 art, qint64 lista, qint64 moneda = 0)
    {
        Transaccion t(*admin);
        Consulta q(*admin, t);
        q.setSql(S("SELECT precio FROM precios_articulos WHERE articulo_id = :a AND precio_empresa_id = :l"
                   " AND moneda_id = :m"));
        q.asigna(S("a"), art);
        q.asigna(S("l"), lista);
        // moneda 0 selects the local currency.
        q.asigna(S("m"), moneda ? moneda : monedaLocal);
        q.ejecuta();
        std::optional<Moneda> r;
        // No row gives an empty optional, telling a missing price apart from zero.
        if (!q.eof())
            r = q.campo(0).moneda();
        q.cierra();
        t.confirma();
        return r;
    }
    std::map<Llave, std::optional<Moneda>> precios(const std::vector<Renglon> &rs)
    {
        std::map<Llave, std::optional<Moneda>> r;
        // A repeated article-list pair keeps a single map entry.
        for (const Renglon &x : rs)
            r[{x.art, x.lista}] = precio(x.art, x.lista);
        return r;
    }
    // Letras de estatus distintas del folio
    QString estatus(const QString &folio)
    {
        QString r;
        for (const auto &f : filas(S("SELECT DISTINCT estatus FROM tlv_cambio_precios WHERE folio = :f"),
                                   {{S("f"), folio}}))
            r += f[0].toString().trimmed();
        return r;
    }
};

// Parses a Moneda from a UTF-8 literal such as "12.50".
inline Moneda M(const char *t) { return Moneda::deTexto(QString::fromUtf8(t)); }

} // namespace AplicaPrueba
