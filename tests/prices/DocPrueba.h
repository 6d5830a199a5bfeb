/*
 * Builds a shared test ERP for price-change document tests: one company, five known articles
 * inserted by the kArticulos script, and an open session. PruebaDoc creates one ErpPrecios for the
 * whole suite and calls reinicia() before each test, so every test starts from the same documents,
 * list configuration, folio and settings while reusing one database. Lookups run on the session's
 * connection, while scripts run through a new administrator connection opened by Guion. nuevoDoc
 * returns a DocumentoPrecios that has already read its settings and started a new document.
 */
#pragma once
// Apoyo de las pruebas de cambio de precios: un ERP de prueba con artículos conocidos,
// dos listas configuradas (Mayoreo −10 %, Precio de lista +30 %) y el folio CP0000001

#include "BasePrueba.h"
#include "Entorno.h"
#include "ErpPrueba.h"
#include "SesionPrueba.h"

#include "app/Sesion.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbScript.h"
#include "db/fbTransaccion.h"
#include "prices/DocumentoPrecios.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace DocPrueba {

// These ids must match the literals in kArticulos, which repeats them rather than using the
// constants.
inline constexpr int kMartillo = 910001; // costo 80, IVA 16 %, lista 115 y Mayoreo 100, dos claves
inline constexpr int kTaladro = 910002;  // costo 20, sin impuestos
inline constexpr int kSinCosto = 910003; // sin costo
inline constexpr int kCosto330 = 910004; // costo 3.30
inline constexpr int kCosto212 = 910005; // costo 2.12

// Each insert selects its line, key role, tax or list by name, so a missing name inserts no row
// instead of failing; the final COMMIT leaves the rows committed.
inline const char *kArticulos = R"SQL(
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID, COSTO_ULTIMA_COMPRA)
  SELECT 910001, 'Martillo de prueba ñ', 'A', LINEA_ARTICULO_ID, 80 FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Herramientas manuales';
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID, COSTO_ULTIMA_COMPRA)
  SELECT 910002, 'Taladro de prueba', 'A', LINEA_ARTICULO_ID, 20 FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Herramientas manuales';
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID)
  SELECT 910003, 'Tuerca sin costo', 'A', LINEA_ARTICULO_ID FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Tornillería';
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID, COSTO_ULTIMA_COMPRA)
  SELECT 910004, 'Clavo 3.30', 'A', LINEA_ARTICULO_ID, 3.30 FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Tornillería';
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID, COSTO_ULTIMA_COMPRA)
  SELECT 910005, 'Clavo 2.12', 'A', LINEA_ARTICULO_ID, 2.12 FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Tornillería';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID)
  SELECT '7500000910019', 910001, ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Código de barras';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID)
  SELECT 'MART-1', 910001, ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID)
  SELECT 'TAL-2', 910002, ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID)
  SELECT 'TUE-3', 910003, ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID)
  SELECT 'CLA-330', 910004, ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID)
  SELECT 'CLA-212', 910005, ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal';
INSERT INTO IMPUESTOS_ARTICULOS (ARTICULO_ID, IMPUESTO_ID)
  SELECT 910001, IMPUESTO_ID FROM IMPUESTOS WHERE NOMBRE = 'IVA 16%';
INSERT INTO PRECIOS_ARTICULOS (ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, MONEDA_ID, MARKUP)
  SELECT 910001, PRECIO_EMPRESA_ID, IIF(ID_INTERNO = 'L', 115, 100),
         (SELECT MONEDA_ID FROM MONEDAS WHERE ES_MONEDA_LOCAL = 'S'), 25
    FROM PRECIOS_EMPRESA WHERE NOMBRE IN ('Precio de lista', 'Mayoreo');
COMMIT;
)SQL";

// Ejecuta un guion como SYSDBA
inline void Guion(const QString &base, const QString &texto)
{
    // Opens a new connection for each call.
    auto c = BasePrueba::conecta(base);
    Script s(*c);
    s.setTexto(texto);
    s.ejecuta();
}

struct ErpPrecios
{
    ErpPrueba::Erp erp;
    std::unique_ptr<QTemporaryDir> carpeta;
    std::unique_ptr<Sesion> sesion;
    QString error;
    // List ids are looked up after the session opens; they stay 0 if setup stops early, and valor
    // gives -1 when a list is missing.
    int mayoreo = 0, lista = 0, distribuidor = 0;

    ErpPrecios()
    {
        carpeta = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", carpeta->path().toUtf8());
        qputenv("XDG_DATA_HOME", (carpeta->path() + QStringLiteral("/datos")).toUtf8());
        ErpPrueba::Opciones o;
        o.demo = false;
        o.empresas = {QStringLiteral("Ferreteria_Demo")};
        erp = ErpPrueba::crea(o);
        if (!erp.ok) {
            error = erp.error;
            return;
        }
        // Articles are inserted before the session opens.
        Guion(erp.empresaBd(), QString::fromUtf8(kArticulos));
        sesion = SesionPrueba::abre(erp, {}, &error);
        if (!sesion)
            return;
        mayoreo = int(valor("SELECT PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA WHERE NOMBRE = 'Mayoreo'"));
        lista = int(valor("SELECT PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA WHERE NOMBRE = 'Precio de lista'"));
        distribuidor = int(valor("SELECT PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA WHERE NOMBRE = 'Distribuidor'"));
    }

    qint64 valor(const char *sql) { return valor(*sesion, QString::fromUtf8(sql)); }
    static qint64 valor(Sesion &s, const QString &sql)
    {
        Transaccion t(s.fbDatabase);
        Consulta q(s.fbDatabase, t);
        q.setSql(sql);
        q.ejecuta();
        // -1 stands for no row or NULL, keeping that case apart from a real id.
        const qint64 v = q.eof() || q.campo(0).esNulo() ? -1 : q.campo(0).entero();
        q.cierra();
        return v;
    }
    QString texto(const QString &sql)
    {
        Transaccion t(sesion->fbDatabase);
        Consulta q(sesion->fbDatabase, t);
        q.setSql(sql);
        q.ejecuta();
        // No row gives an empty string.
        const QString v = q.eof() ? QString() : q.campo(0).texto();
        q.cierra();
        return v;
    }
    // Appends a terminator and COMMIT so one statement or a semicolon-separated batch ends
    // committed.
    void sql(const QString &texto) { Guion(erp.empresaBd(), texto + QStringLiteral(";\nCOMMIT;")); }
    // Settings go into the Etiquetas section of the session registry.
    void ajusta(const QString &k, const QString &v) { sesion->registro().escribe(QStringLiteral("Etiquetas"), k, v); }
    QString folioGuardado()
    {
        QString v;
        // Reads FolioCambioPrecios from the Etiquetas section into v.
        sesion->registro().ValorRegistro(QStringLiteral("Etiquetas"), {}, {}, QStringLiteral("FolioCambioPrecios"), v,
                                         true);
        return v;
    }

    // Estado de partida: sin documentos, dos listas configuradas, folio CP0000001, margen
    void reinicia()
    {
        // Clears documents and both configuration tables, sets Mayoreo to suggested utility 10
        // with INC 'N' and the list to 30 with INC 'S', then resets article 910001 to 115 in the
        // list and 100 in every other list it has.
        sql(QStringLiteral("DELETE FROM TLV_CAMBIO_PRECIOS;\nDELETE FROM TLV_CAMP_CONFIG;\nDELETE FROM TLV_CMP_PRECIOS;\n"
                           "INSERT INTO TLV_CMP_PRECIOS (PRECIO_EMPRESA_ID, NOMBRE, UT_SUGERIDA, POSICION, INC) "
                           "VALUES (%1, 'Mayoreo', 10, 0, 'N');\n"
                           "INSERT INTO TLV_CMP_PRECIOS (PRECIO_EMPRESA_ID, NOMBRE, UT_SUGERIDA, POSICION, INC) "
                           "VALUES (%2, 'Lista', 30, 1, 'S');\n"
                           "UPDATE PRECIOS_ARTICULOS SET PRECIO = IIF(PRECIO_EMPRESA_ID = %2, 115, 100) "
                           "WHERE ARTICULO_ID = 910001")
                .arg(mayoreo)
                .arg(lista));
        ajusta(QStringLiteral("FolioCambioPrecios"), QStringLiteral("CP0000001"));
        // The label key role is set to the id of the principal key role.
        ajusta(QStringLiteral("Rol_clave_etiquetas"),
               QString::number(valor("SELECT ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal'")));
        // These four flags start off in every test.
        for (const char *k : {"UsarMarckup", "AumentarMarckup", "ActualizarMarckup", "DescArtsCostoCero"})
            ajusta(QString::fromUtf8(k), QStringLiteral("N"));
    }
};

class PruebaDoc : public ::testing::Test
{
protected:
    // Built once and shared by every test in the suite; SetUp resets its state between tests.
    static void SetUpTestSuite() { s_erp = new ErpPrecios(); }
    static void TearDownTestSuite()
    {
        delete s_erp;
        s_erp = nullptr;
    }
    void SetUp() override
    {
        // If construction failed, each test stops here with the recorded error.
        ASSERT_TRUE(s_erp->sesion) << s_erp->error.toStdString();
        s_erp->reinicia();
    }
    ErpPrecios &e() { return *s_erp; }
    Sesion &s() { return *s_erp->sesion; }
    std::unique_ptr<DocumentoPrecios> nuevoDoc(Sesion *ses = nullptr)
    {
        // Uses ses when given, otherwise the shared session; leeAjustes runs before nuevo.
        auto d = std::make_unique<DocumentoPrecios>(ses ? *ses : s());
        d->leeAjustes();
        d->nuevo();
        return d;
    }

    // inline static lets the header be included in several test files with no separate definition.
    static inline ErpPrecios *s_erp = nullptr;
};

inline Moneda M(const char *t) { return Moneda::deTexto(QString::fromUtf8(t)); }
inline QString Txt(const QVariant &v)
{
    // Formats a QVariant holding a Moneda with two decimals, or "nulo" for an invalid variant, so
    // compared prices print readably.
    return v.isValid() ? v.value<Moneda>().texto(2) : QStringLiteral("nulo");
}

} // namespace DocPrueba
