// Procedimiento de descuentos del complemento sobre políticas de prueba
#include "BasePrueba.h"
#include "ImprimeQt.h"

#include "db/EsquemaSql.h"
#include "db/fbConsulta.h"
#include "db/fbScript.h"
#include "db/fbTransaccion.h"

#include <gtest/gtest.h>

namespace {

// Políticas y máximo controlados por la prueba, con la misma firma que los del ERP
const char *kPoliticas = R"(
CREATE DOMAIN SI_NO_S AS CHAR(1);
CREATE TABLE POLITICAS (ORDEN INTEGER, DESCUENTO NUMERIC(9,6), ES_EXCLUSIVO CHAR(1), TIPO_DSCTO CHAR(1));
CREATE TABLE MAXIMO (VALOR NUMERIC(9,6));
SET TERM ^ ;
CREATE PROCEDURE GET_POLS_DSCTO_ART (CLIENTE_ID INTEGER, ARTICULO_ID INTEGER, FECHA DATE, HORA TIME, UNIDADES NUMERIC(18,5))
RETURNS (DESCUENTO NUMERIC(9,6), ES_EXCLUSIVO CHAR(1), TIPO_DSCTO CHAR(1)) AS
BEGIN
  FOR SELECT DESCUENTO, ES_EXCLUSIVO, TIPO_DSCTO FROM POLITICAS ORDER BY ORDEN
      INTO :DESCUENTO, :ES_EXCLUSIVO, :TIPO_DSCTO DO SUSPEND;
END^
CREATE PROCEDURE GET_DSCTO_MAX_ART (ARTICULO_ID INTEGER, FECHA DATE) RETURNS (DESCUENTO_MAXIMO NUMERIC(9,6)) AS
BEGIN
  SELECT FIRST 1 VALOR FROM MAXIMO INTO :DESCUENTO_MAXIMO;
END^
SET TERM ; ^
)";

// One row of POLITICAS: the percentage, the exclusive flag ("S" or "N") and the type letter,
// inserted in list order.
struct Politica { double descuento; const char *exclusivo; const char *tipo; };
// One scenario: the policies, the maximum returned by GET_DSCTO_MAX_ART, and the expected
// DESCUENTO, DESCUENTO_CLI, DESCUENTO_VOL, DESCUENTO_PROMO and FUE_TOPADO of TLV_GET_DSCTO_ART.
struct Caso
{
    const char *nombre;
    std::vector<Politica> politicas;
    double maximo;
    double descuento, cli, vol, promo;
    const char *topado;
};

} // namespace

TEST(Descuentos, CombinacionExclusivosYTope)
{
    // kPoliticas is placed before the schema so that the SI_NO_S domain and both stub procedures
    // exist before the schema's own statements refer to them.
    auto c = BasePrueba::conecta(BasePrueba::creaBase(QStringLiteral("dscto")));
    Script s(*c);
    s.setTexto(QString::fromUtf8(kPoliticas) + EsquemaSql::Tablas() + EsquemaSql::Procedimientos());
    // Continuing after errors while collecting every failing statement lets a single assertion
    // report all of them at once.
    s.setContinuaTrasError(true);
    QStringList fallas;
    s.setAlEjecutar([&](const ResultadoSentenciaFb &r) {
        if (!r.ok)
            fallas << r.sentencia;
    });
    s.ejecuta();
    // Todo el guion corre sin fallas (la columna de la llave primaria se declara NOT NULL)
    ASSERT_TRUE(fallas.isEmpty()) << fallas.join(QLatin1Char('\n')).toStdString();

    // Non-exclusive discounts compose: 10 and 10 give 1-0.9*0.9 = 0.19, that is 19. In "topado",
    // 10 and 30 give 1-0.9*0.7 = 37, which is above the maximum of 12.5, so the result is 12.5
    // with FUE_TOPADO 'S'. When an exclusive policy or the cap decides the result, the
    // expectations put the whole amount in cli.
    const Caso casos[] = {
        {"sin políticas", {}, 0, 0, 0, 0, 0, "N"},
        {"10 y 10 se componen", {{10, "N", "C"}, {10, "N", "V"}}, 100, 19, 10, 10, 0, "N"},
        {"exclusivo después", {{10, "N", "C"}, {15, "S", "P"}}, 100, 15, 15, 0, 0, "N"},
        {"exclusivo antes", {{15, "S", "P"}, {10, "N", "C"}}, 100, 15, 15, 0, 0, "N"},
        {"el mayor exclusivo", {{5, "S", "C"}, {20, "S", "V"}, {8, "S", "P"}}, 100, 20, 20, 0, 0, "N"},
        {"promoción", {{25, "N", "X"}}, 100, 25, 0, 0, 25, "N"},
        {"topado", {{10, "N", "C"}, {30, "N", "V"}}, 12.5, 12.5, 12.5, 0, 0, "S"},
        {"ceros no cuentan", {{0, "N", "C"}, {-5, "N", "V"}}, 100, 0, 0, 0, 0, "N"},
    };
    Transaccion t(*c);
    Consulta borra(*c, t), alta(*c, t), maximo(*c, t), dscto(*c, t);
    borra.setSql(QStringLiteral("DELETE FROM POLITICAS"));
    alta.setSql(QStringLiteral("INSERT INTO POLITICAS VALUES (:orden, :d, :e, :t)"));
    // MAXIMO is emptied right before this runs in each case, so it always leaves exactly the
    // single row that FIRST 1 reads.
    maximo.setSql(QStringLiteral("UPDATE OR INSERT INTO MAXIMO (VALOR) VALUES (:m) MATCHING (VALOR)"));
    // The arguments are fixed because the stub procedures ignore their inputs.
    dscto.setSql(QStringLiteral("SELECT * FROM TLV_GET_DSCTO_ART(1, 1, CURRENT_DATE, CURRENT_TIME, 1)"));
    // All cases share transaction t. Each case first clears POLITICAS and MAXIMO so that rows from
    // the previous case do not carry over.
    for (const Caso &k : casos) {
        borra.ejecuta();
        Consulta limpia(*c, t);
        limpia.setSql(QStringLiteral("DELETE FROM MAXIMO"));
        limpia.ejecuta();
        maximo.asigna(QStringLiteral("m"), k.maximo);
        maximo.ejecuta();
        // ORDEN counts from 1 in list order. The stub returns policies ORDER BY ORDEN, which is
        // what makes "exclusivo antes" and "exclusivo después" differ.
        int orden = 0;
        for (const Politica &p : k.politicas) {
            alta.asigna(QStringLiteral("orden"), ++orden);
            alta.asigna(QStringLiteral("d"), p.descuento);
            alta.asigna(QStringLiteral("e"), QString::fromLatin1(p.exclusivo));
            alta.asigna(QStringLiteral("t"), QString::fromLatin1(p.tipo));
            alta.ejecuta();
        }
        dscto.ejecuta();
        ASSERT_FALSE(dscto.eof()) << k.nombre;
        EXPECT_NEAR(dscto.campo(QStringLiteral("DESCUENTO")).real(), k.descuento, 1e-6) << k.nombre;
        EXPECT_NEAR(dscto.campo(QStringLiteral("DESCUENTO_CLI")).real(), k.cli, 1e-6) << k.nombre;
        EXPECT_NEAR(dscto.campo(QStringLiteral("DESCUENTO_VOL")).real(), k.vol, 1e-6) << k.nombre;
        EXPECT_NEAR(dscto.campo(QStringLiteral("DESCUENTO_PROMO")).real(), k.promo, 1e-6) << k.nombre;
        EXPECT_EQ(dscto.campo(QStringLiteral("FUE_TOPADO")).texto(), QString::fromLatin1(k.topado)) << k.nombre;
        // Closed so dscto can be executed again in the next case.
        dscto.cierra();
    }
    // Nothing from the cases is committed.
    t.deshace();
}
