// Módulo de datos: listas de precios del ERP, listas a capturar y pruebas del esquema
#include "BasePrueba.h"
#include "ImprimeQt.h"

#include "db/datos.h"
#include "db/fbConexion.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbScript.h"
#include "db/fbTransaccion.h"

#include <gtest/gtest.h>

namespace {

// Base con las listas de precios (ids fuera de orden), una tabla propia y un procedimiento
class Datos : public ::testing::Test
{
protected:
    // Builds one database for the whole suite with a table and a procedure for the schema checks
    // to find. The script switches the terminator with SET TERM so the semicolon inside the
    // procedure body does not end the CREATE PROCEDURE statement early.
    static void SetUpTestSuite()
    {
        // Only the path is kept, on the heap. Each test opens its own connection to it in SetUp.
        s_base = new QString(BasePrueba::creaBase(QStringLiteral("datos")));
        auto c = BasePrueba::conecta(*s_base);
        Script s(*c);
        s.setTexto(QStringLiteral(
            "CREATE TABLE PRECIOS_EMPRESA (PRECIO_EMPRESA_ID INTEGER NOT NULL PRIMARY KEY,"
            " NOMBRE VARCHAR(30) NOT NULL, POSICION SMALLINT);\n"
            "CREATE TABLE TLV_MENUSISTEMA (TAG INTEGER);\n"
            "SET TERM ^ ;\n"
            "CREATE PROCEDURE GET_ULTCOM_ART (A INTEGER) RETURNS (C NUMERIC(18,6)) AS BEGIN C = 0; SUSPEND; END^\n"
            "SET TERM ; ^\n"));
        s.ejecuta();
    }
    static void TearDownTestSuite()
    {
        // Freed once after the last test of the suite and reset to null.
        delete s_base;
        s_base = nullptr;
    }

    void SetUp() override
    {
        // Each test gets a fresh connection and its own read transaction, and datos reads through
        // lectura. Rows written by ejecuta in a separate, committed transaction only become
        // visible once lectura is confirmed, which is why the tests call lectura->confirma()
        // before reloading.
        conexion = BasePrueba::conecta(*s_base);
        lectura = std::make_unique<Transaccion>(*conexion);
        datos = std::make_unique<Tfdatos>();
        datos->ponBase(*conexion, *lectura);
    }

    // Runs one statement in a short transaction of its own and commits it at once, independently
    // of lectura.
    void ejecuta(const QString &sql)
    {
        Transaccion t(*conexion);
        Consulta q(*conexion, t);
        q.setSql(sql);
        q.ejecuta();
        t.confirma();
    }

    // Flattens mPreciosEmpresa into "ID=Nombre" strings in row order. For example, a row with ID
    // 42 and Nombre "Precio de lista" gives "42=Precio de lista". With several rows the order is
    // not fixed, so callers check with contains.
    QStringList nombres()
    {
        QStringList r;
        MemTable &t = datos->mPreciosEmpresa;
        for (int f = 0; f < t.cantidad(); ++f)
            r << QString::number(t.valorEn(f, QStringLiteral("ID")).toLongLong()) + QLatin1Char('=') +
                     t.valorEn(f, QStringLiteral("Nombre")).toString();
        return r;
    }

    static QString *s_base;
    std::unique_ptr<Conexion> conexion;
    std::unique_ptr<Transaccion> lectura;
    std::unique_ptr<Tfdatos> datos;
};
QString *Datos::s_base = nullptr;

} // namespace

// Names are matched exactly: the uppercase name is found, the lowercase one is not, and a name is
// only found in its own kind of object.
TEST_F(Datos, PruebasDelEsquemaSinCambiarMayusculas)
{
    EXPECT_TRUE(datos->VerificaTabla(QStringLiteral("TLV_MENUSISTEMA")));
    EXPECT_FALSE(datos->VerificaTabla(QStringLiteral("tlv_menusistema")));
    EXPECT_FALSE(datos->VerificaTabla(QStringLiteral("TLV_NO_EXISTE")));
    EXPECT_TRUE(datos->VerificaSP(QStringLiteral("GET_ULTCOM_ART")));
    EXPECT_FALSE(datos->VerificaSP(QStringLiteral("get_ultcom_art")));
    // Una tabla no es un procedimiento ni al revés
    EXPECT_FALSE(datos->VerificaSP(QStringLiteral("TLV_MENUSISTEMA")));
    EXPECT_FALSE(datos->VerificaTabla(QStringLiteral("GET_ULTCOM_ART")));
    // La consulta queda cerrada: la transacción de lectura puede confirmarse y seguir
    lectura->confirma();
    // The same check still succeeds after committing, so the read transaction keeps working for
    // later queries.
    EXPECT_TRUE(datos->VerificaTabla(QStringLiteral("TLV_MENUSISTEMA")));
}

TEST_F(Datos, ListasDePreciosSeRecarganVacias)
{
    ejecuta(QStringLiteral("DELETE FROM precios_empresa"));
    datos->precios_empresa();
    EXPECT_EQ(datos->mPreciosEmpresa.cantidad(), 0);

    // Id 42 goes in before id 7, so the rows are not in id order, and both must be loaded
    // regardless.
    ejecuta(QStringLiteral("INSERT INTO precios_empresa VALUES (42, 'Precio de lista', 1)"));
    ejecuta(QStringLiteral("INSERT INTO precios_empresa VALUES (7, 'Mayoreo ñandú', 2)"));
    lectura->confirma(); // lo nuevo se ve en la siguiente transacción de lectura
    datos->precios_empresa();
    const QStringList leidos = nombres();
    ASSERT_EQ(leidos.size(), 2);
    EXPECT_TRUE(leidos.contains(QStringLiteral("42=Precio de lista")));
    EXPECT_TRUE(leidos.contains(QStringLiteral("7=Mayoreo ñandú")));
    // Only the ID and Nombre columns are kept; the POSICION column is absent, so its index is -1.
    EXPECT_EQ(datos->mPreciosEmpresa.indiceCampo(QStringLiteral("posicion")), -1); // no se guarda

    // Recargar no acumula; la lista borrada desaparece
    ejecuta(QStringLiteral("DELETE FROM precios_empresa WHERE precio_empresa_id = 7"));
    lectura->confirma();
    datos->precios_empresa();
    // With only id 42 left, the list equals exactly one entry, so reloading replaced the earlier
    // rows instead of appending to them.
    EXPECT_EQ(nombres(), QStringList{QStringLiteral("42=Precio de lista")});
}

TEST_F(Datos, SinBaseLanzaYCmpPreciosEmpiezaSinAumentar)
{
    // A Tfdatos never given a base via ponBase throws ErrorFb both when loading and when checking
    // the schema.
    Tfdatos sinBase;
    EXPECT_THROW(sinBase.precios_empresa(), ErrorFb);
    EXPECT_THROW(sinBase.VerificaTabla(QStringLiteral("X")), ErrorFb);

    MemTable &t = datos->mCmpPrecios;
    // Field names and their order are part of what is checked.
    EXPECT_EQ(t.nombresCampos(), (QStringList{QStringLiteral("precio_empresa_id"), QStringLiteral("nombre"),
                                             QStringLiteral("ut_sugerida"), QStringLiteral("Inc")}));
    t.agrega();
    // A freshly added row has Inc set to false rather than null.
    EXPECT_FALSE(t.esNulo(QStringLiteral("Inc")));
    EXPECT_FALSE(t.booleano(QStringLiteral("Inc")));
    // "Mayoreo de temporada" is 20 characters and reads back as "Mayoreo de temp", its first 15,
    // so nombre keeps at most 15 characters.
    t.asigna(QStringLiteral("nombre"), QStringLiteral("Mayoreo de temporada")); // 20 letras
    t.graba();
    EXPECT_EQ(t.texto(QStringLiteral("nombre")), QStringLiteral("Mayoreo de temp"));
}

TEST_F(Datos, ErroresDeLaBaseLleganAlLlamador)
{
    // Disconnecting makes the load query fail, and the ErrorFb must reach the caller instead of
    // being swallowed.
    conexion->desconecta();
    EXPECT_THROW(datos->precios_empresa(), ErrorFb);
}
