/*
 * Sets up the shared fixture for the label tests: a test ERP whose company database receives three
 * articles with fixed ids, along with their keys, prices, free fields and a warehouse location,
 * and a session opened on that ERP. Config and data folders are redirected to a temporary
 * directory first. PruebaLote builds one ErpEtiquetas per suite in SetUpTestSuite, or again
 * through creaErp with other options. Before each test it rewrites the Etiquetas settings to a
 * known baseline, and it opens the Tfcol_Cenefa window on demand. Guion and Valor are the SQL
 * helpers: one runs a script, the other reads a single integer through a session.
 */
#pragma once
// Apoyo de las pruebas de etiquetas: ERP de prueba con artículos conocidos, sesión y ajustes

#include "BasePrueba.h"
#include "Entorno.h"
#include "ErpPrueba.h"
#include "SesionPrueba.h"

#include "app/Sesion.h"
#include "labels/col_Cenefa.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbScript.h"
#include "db/fbTransaccion.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace LotePrueba {

// Artículos propios de la prueba (ids fijos)
inline constexpr int kLlave = 900001;  // 'Herramientas manuales' (10 %), lista 115, Mayoreo 100, sin impuestos
inline constexpr int kTuerca = 900002; // 'Tornillería' (sin descuento), lista 50, Mayoreo 40
inline constexpr int kBaja = 900003;   // dado de baja (el ERP da -1), sólo código de barras

// Lines, key roles, price lists, currency and warehouse are all looked up by name, so an INSERT
// ... SELECT whose lookup finds nothing inserts no rows. DECODE sets each article's price on every
// price list: 900001 gets 115 where ID_INTERNO is 'L' and 100 elsewhere, 900002 gets 50 and 40,
// and any other id (900003) gets 10.
inline const char *kArticulos = R"SQL(
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID, COSTO_ULTIMA_COMPRA, FECHA_ULTIMA_COMPRA, NOTAS_VENTAS)
  SELECT 900001, 'Llave de prueba ñandú', 'A', LINEA_ARTICULO_ID, 80, DATE '2024-03-01', 'Pregunte por el juego completo'
    FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Herramientas manuales';
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID)
  SELECT 900002, 'Tuerca de prueba', 'A', LINEA_ARTICULO_ID FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Tornillería';
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID)
  SELECT 900003, 'Artículo dado de baja', 'B', LINEA_ARTICULO_ID FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Tornillería';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID, CONTENIDO_EMPAQUE)
  SELECT 'PRUEBA-Ñ1', 900001, ROL_CLAVE_ART_ID, 1 FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID, CONTENIDO_EMPAQUE)
  SELECT '7509999000011', 900001, ROL_CLAVE_ART_ID, 1 FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Código de barras';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID, CONTENIDO_EMPAQUE)
  SELECT 'EMP-ÁÉ-12', 900001, ROL_CLAVE_ART_ID, 12 FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Código de empaque';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID, CONTENIDO_EMPAQUE)
  SELECT 'PRUEBA-2', 900002, ROL_CLAVE_ART_ID, 1 FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID, CONTENIDO_EMPAQUE)
  SELECT '7509999000035', 900003, ROL_CLAVE_ART_ID, 1 FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Código de barras';
INSERT INTO PRECIOS_ARTICULOS (ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, MONEDA_ID)
  SELECT a.ID, p.PRECIO_EMPRESA_ID,
         DECODE(a.ID, 900001, IIF(p.ID_INTERNO = 'L', 115, 100), 900002, IIF(p.ID_INTERNO = 'L', 50, 40), 10),
         (SELECT MONEDA_ID FROM MONEDAS WHERE ES_MONEDA_LOCAL = 'S')
    FROM PRECIOS_EMPRESA p,
         (SELECT 900001 AS ID FROM RDB$DATABASE UNION ALL SELECT 900002 FROM RDB$DATABASE
          UNION ALL SELECT 900003 FROM RDB$DATABASE) a;
INSERT INTO LIBRES_ARTICULOS (ARTICULO_ID, VALOR_PUNTOS, COLOR, MATERIAL)
  SELECT 900001, 7, LISTA_ATRIB_ID, 'Acero forjado' FROM LISTAS_ATRIBUTOS WHERE VALOR_DESPLEGADO = 'Azul';
INSERT INTO NIVELES_ARTICULOS (ARTICULO_ID, ALMACEN_ID, LOCALIZACION)
  SELECT 900001, ALMACEN_ID, 'PASILLO-Ñ-3' FROM ALMACENES WHERE NOMBRE_ABREV = 'GRAL';
COMMIT;
)SQL";

// Ejecuta un guion como SYSDBA (se detiene en el primer error)
inline void Guion(const QString &base, const QString &texto)
{
    // The connection lives until the function returns, so the script runs on it to the end.
    auto c = BasePrueba::conecta(base);
    Script s(*c);
    s.setTexto(texto);
    s.ejecuta();
}

// Returns the first column of the first row as an integer, or -1 when the query yields no rows. It
// runs on the session's own view transaction.
inline qint64 Valor(Sesion &s, const QString &sql)
{
    Consulta q(s.fbDatabase, s.fbViewTrans);
    q.setSql(sql);
    q.ejecuta();
    return q.eof() ? -1 : q.campo(0).entero();
}

// ERP de la suite: se crea una vez, con los artículos de la prueba; la carpeta de ajustes
// del usuario (etiquetas.ini) va a una carpeta temporal
struct ErpEtiquetas
{
    // Holds the ERP's ok flag and error, which the constructor checks before going on.
    ErpPrueba::Erp erp;
    // Owns the temporary folder that the XDG variables point to. The folder is deleted along with
    // the fixture.
    std::unique_ptr<QTemporaryDir> carpeta;
    // Stays null when creating the ERP or opening the session fails; SetUp reports this.
    std::unique_ptr<Sesion> sesion;
    QString error;

    // The variables are set before the ERP and session exist, so anything they resolve through
    // them lands inside the temporary folder.
    explicit ErpEtiquetas(const ErpPrueba::Opciones &o)
    {
        carpeta = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", carpeta->path().toUtf8());
        qputenv("XDG_DATA_HOME", (carpeta->path() + QStringLiteral("/datos")).toUtf8());
        erp = ErpPrueba::crea(o);
        if (!erp.ok) {
            error = erp.error;
            return;
        }
        // Articles are loaded into the company database before the session is opened.
        Guion(erp.empresaBd(), QString::fromUtf8(kArticulos));
        sesion = SesionPrueba::abre(erp, {}, &error);
    }

    // The qint64 from Valor is narrowed to int, and a missing row still comes back as -1.
    int id(const char *sql) { return int(Valor(*sesion, QString::fromUtf8(sql))); }
    // Finds a price list's id by exact name, or -1 when there is no match.
    int lista(const char *nombre)
    {
        return int(Valor(*sesion, QStringLiteral("SELECT PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA WHERE NOMBRE = '%1'")
                                      .arg(QString::fromUtf8(nombre))));
    }
    // Finds a key role's id by exact name, or -1 when there is no match.
    int rol(const char *nombre)
    {
        return int(
            Valor(*sesion, QStringLiteral("SELECT ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = '%1'")
                               .arg(QString::fromUtf8(nombre))));
    }
    void ajusta(const std::map<QString, QString> &valores)
    {
        // Each pair is written under the Etiquetas section through the session's registro.
        // std::map visits the keys in sorted order.
        for (const auto &[k, v] : valores)
            sesion->registro().escribe(QStringLiteral("Etiquetas"), k, v);
    }
    // Ajustes de partida: rol principal, lista y Mayoreo, código de barras y de empaque
    void ajustesBase()
    {
        const auto n = [](int x) { return QString::number(x); };
        // Empty values clear the third price list, the third key role and the warehouse location,
        // so those slots start unset.
        ajusta({{QStringLiteral("Rol_clave_etiquetas"), n(rol("Clave principal"))},
                {QStringLiteral("listaprecios1"), n(lista("Precio de lista"))},
                {QStringLiteral("listaprecios2"), n(lista("Mayoreo"))},
                {QStringLiteral("listaprecios3"), QString()},
                {QStringLiteral("listaClaves1"), n(rol("Código de barras"))},
                {QStringLiteral("listaClaves2"), n(rol("Código de empaque"))},
                {QStringLiteral("listaClaves3"), QString()},
                {QStringLiteral("moneda1"), n(id("SELECT MONEDA_ID FROM MONEDAS WHERE ES_MONEDA_LOCAL = 'S'"))},
                {QStringLiteral("Precio promo"), QStringLiteral("N")},
                {QStringLiteral("ModificaPrecio"), QStringLiteral("N")},
                {QStringLiteral("ModifP1"), QStringLiteral("N")},
                {QStringLiteral("SeleccionarPrecio"), QStringLiteral("S")},
                {QStringLiteral("SeleccionarClave"), QStringLiteral("S")},
                {QStringLiteral("AlmacenLocalizacion"), QString()},
                {QStringLiteral("Art s/ registro"), QStringLiteral("N")}});
        // Clears CampoPartEtiqueta1 through CampoPartEtiqueta8, so fields a previous test set
        // don't carry over.
        for (int k = 1; k <= 8; ++k)
            ajusta({{QStringLiteral("CampoPartEtiqueta%1").arg(k), QString()}});
    }
};

// Fixture común: un ERP por programa de pruebas (opciones de 'opcionesErp'), ajustes de
// partida antes de cada prueba y la ventana de etiquetas abierta con los permisos dados
class PruebaLote : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { creaErp(ErpPrueba::Opciones{}); }
    // The old fixture is deleted before the new one is built, so only one ERP exists at a time. A
    // suite can call this with other options to rebuild it.
    static void creaErp(const ErpPrueba::Opciones &o)
    {
        delete s_ent;
        s_ent = new ErpEtiquetas(o);
    }
    // Nulling the pointer lets a later suite in the same program start from scratch.
    static void TearDownTestSuite()
    {
        delete s_ent;
        s_ent = nullptr;
    }
    void SetUp() override
    {
        // This assertion ends the test with the ERP or session error when no session exists,
        // before anything dereferences it.
        ASSERT_TRUE(s_ent->sesion) << s_ent->error.toStdString();
        // Runs before every test, so settings changed by one test never reach the next.
        s_ent->ajustesBase();
    }
    // Valid only after SetUp's assertion has passed, since the pointer is not checked here.
    ErpEtiquetas &e() { return *s_ent; }

    // La ventana de etiquetas sobre la sesión de la suite (u otra)
    static std::unique_ptr<Tfcol_Cenefa> abre(quint32 acceso = 0xFFFF, Sesion *sesion = nullptr)
    {
        // Uses the given session or, when none is passed, the suite's own. The caller owns the
        // window through the returned pointer.
        auto w = std::make_unique<Tfcol_Cenefa>(sesion ? *sesion : *s_ent->sesion);
        // Tests pass the access mask they need; without one, 0xFFFF is used.
        w->Acceso = acceso;
        w->resize(1200, 500);
        w->show();
        return w;
    }

    // Being inline static, it is defined in the header itself and shared by every test in the
    // program.
    static inline ErpEtiquetas *s_ent = nullptr;
};

} // namespace LotePrueba
