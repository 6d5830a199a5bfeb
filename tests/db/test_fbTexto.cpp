// Sin servidor: página de códigos y traducción de parámetros
#include "ImprimeQt.h"

#include "db/fbConsulta.h"
#include "db/fbGenerador.h"
#include "db/fbScript.h"
#include "db/fbTexto.h"

#include <gtest/gtest.h>

TEST(FbTexto, Cp1252NoEsLatin1)
{
    // Each case pairs a text with its expected bytes. Both conversion directions are checked
    // against the same pair.
    struct Caso { QString texto; QByteArray bytes; };
    const Caso casos[] = {
        {QStringLiteral("Lápiz"), QByteArray("L\xE1piz")},
        {QStringLiteral("Ñandú"), QByteArray("\xD1" "and\xFA")},
        {QStringLiteral("€ 5"), QByteArray("\x80 5")},
        {QStringLiteral("“ok” – Œ ™ Ÿ"), QByteArray("\x93ok\x94 \x96 \x8C \x99 \x9F")},
    };
    // Every case must convert both ways, so the two functions have to be exact inverses on these
    // characters.
    for (const Caso &c : casos) {
        EXPECT_EQ(FbTexto::aCp1252(c.texto), c.bytes);
        EXPECT_EQ(FbTexto::deCp1252(c.bytes), c.texto);
    }
    // Fuera de la página: '?', también fuera del plano básico
    EXPECT_EQ(FbTexto::aCp1252(QStringLiteral("a\u4E2Db\U0001F600c")), QByteArray("a?b?c"));
    // Los huecos de la tabla vuelven igual
    EXPECT_EQ(FbTexto::aCp1252(FbTexto::deCp1252(QByteArray("\x81\x8D\x8F\x90\x9D"))), QByteArray("\x81\x8D\x8F\x90\x9D"));
}

// TraduceParametros replaces named parameters with '?' only outside literals, quoted identifiers,
// comments and PSQL bodies. It collects their uppercased names in order, repeats included.
TEST(FbTexto, ParametrosSoloFueraDeLiteralesYComentarios)
{
    struct Caso { QString sql; QString esperado; QStringList nombres; };
    // In the second case, ':a' and ':A' both become 'A' and both are listed. In the third case,
    // the doubled quote and the q'{ }' literal both hide their colons. In the execute block case,
    // only the header's ':desde' counts. In the procedure case, nothing is replaced.
    const Caso casos[] = {
        {QStringLiteral("SELECT ':texto', :fecha1 FROM T"), QStringLiteral("SELECT ':texto', ? FROM T"), {"FECHA1"}},
        {QStringLiteral("SELECT \":no\" FROM T WHERE A = :a -- :b\n AND B = :A /* :c */"),
         QStringLiteral("SELECT \":no\" FROM T WHERE A = ? -- :b\n AND B = ? /* :c */"), {"A", "A"}},
        {QStringLiteral("SELECT 'it''s :x', q'{ :y }' FROM T WHERE Z=:z_1"),
         QStringLiteral("SELECT 'it''s :x', q'{ :y }' FROM T WHERE Z=?"), {"Z_1"}},
        {QStringLiteral("SELECT 1 FROM T WHERE H = '10:30'"), QStringLiteral("SELECT 1 FROM T WHERE H = '10:30'"), {}},
        // Variables de PSQL: no son parámetros
        {QStringLiteral("/* x */ execute block (d integer = :desde) returns (n integer) as begin select 1 from t into :n; end"),
         QStringLiteral("/* x */ execute block (d integer = ?) returns (n integer) as begin select 1 from t into :n; end"), {"DESDE"}},
        {QStringLiteral("-- x\nCREATE PROCEDURE P (A INTEGER) AS BEGIN SELECT 1 FROM T WHERE X = :A INTO :B; END"),
         QStringLiteral("-- x\nCREATE PROCEDURE P (A INTEGER) AS BEGIN SELECT 1 FROM T WHERE X = :A INTO :B; END"), {}},
    };
    // A fresh list per case keeps names from earlier cases from piling up in the comparison.
    for (const Caso &c : casos) {
        QStringList nombres;
        EXPECT_EQ(TraduceParametros(c.sql, &nombres), c.esperado);
        EXPECT_EQ(nombres, c.nombres);
    }
}

// Script::divide splits a script on the current terminator. It ignores semicolons inside comments
// and literals, follows SET TERM changes without emitting them, and drops the trailing
// comment-only piece.
TEST(FbTexto, GuionSeDivideConSetTerm)
{
    const QString guion = QStringLiteral(
        "-- comentario; con punto y coma\n"
        "CREATE TABLE T (A VARCHAR(10) DEFAULT ';');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN /* ; */ EXIT; END^\n"
        "SET TERM ; ^\n"
        "COMMIT WORK;\n"
        "/* final */");
    // Expected result: three statements, with the terminator removed from each. Two semicolons
    // inside the procedure body are ignored, one in a comment and one before END.
    const QStringList s = Script::divide(guion);
    // ASSERT stops the test before s[1] or s[2] are indexed on a shorter list.
    ASSERT_EQ(s.size(), 3);
    // Only the end of the first statement is checked, so the test does not fix whether the leading
    // comment line stays attached to it.
    EXPECT_TRUE(s[0].endsWith(QStringLiteral("DEFAULT ';')")));
    EXPECT_EQ(s[1], QStringLiteral("CREATE PROCEDURE P AS BEGIN /* ; */ EXIT; END"));
    EXPECT_EQ(s[2], QStringLiteral("COMMIT WORK"));
}

// Nombres de columnas y generadores leídos de la base: nunca salen del identificador
TEST(FbTexto, IdentificadoresCitados)
{
    // A plain name is trimmed and uppercased without quotes. A name with spaces or accents is
    // quoted. A name already correctly quoted is kept. A name whose inner quotes would close the
    // identifier early is quoted as a whole, with each inner quote doubled. For example, a"b
    // becomes "a""b".
    struct Caso { const char *nombre; const char *sql; };
    const Caso casos[] = {
        {"precio_lista", "PRECIO_LISTA"},
        {" Gen_Tlv_1 ", "GEN_TLV_1"},
        {"Color del artículo", "\"Color del artículo\""},
        {"\"Talla\"", "\"Talla\""},
        {"\"Di \"\"A\"\"\"", "\"Di \"\"A\"\"\""},
        {"\"A\" , (SELECT 1 FROM RDB$DATABASE) \"B\"", "\"A\"\" , (SELECT 1 FROM RDB$DATABASE) \"\"B\""},
        {"a\"b", "\"a\"\"b\""},
    };
    // The raw name is streamed with each failure to identify which case broke.
    for (const Caso &c : casos)
        EXPECT_EQ(IdentificadorSql(QString::fromUtf8(c.nombre)), QString::fromUtf8(c.sql)) << c.nombre;
}
