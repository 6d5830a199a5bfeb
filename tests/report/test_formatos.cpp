// Formatos de presentación y expresiones de los textos
#include "report/Evaluador.h"
#include "report/FormatoInforme.h"

#include "db/MemTable.h"

#include "ImprimeQt.h"

#include <gtest/gtest.h>

// Each case formats one value with a numeric FormatoVista and compares the exact text. The cases
// cover %-strings with n, m, f and d, with width and precision, and picture patterns with
// sections, quoted literals and an exponent.
TEST(FormatoInforme, CadenasDeDelphiYPatrones)
{
    struct Caso
    {
        const char *formato;
        QVariant valor;
        const char *esperado;
        // Defaults to ".", so only the case that needs another separator sets it.
        const char *decimal = ".";
    };
    // In "$#,##0.00;($#,##0.00);Gratis" the ";" sections apply to positive, negative and zero
    // values. So -12.5 uses the second section and gives "($12.50)", while 0 uses the third and
    // gives "Gratis".
    const Caso casos[] = {
        {"%2.2n", 1234.5, "1,234.50"},
        {"%2.2n", 0.005, "0.01"},             // la mitad se aleja del cero
        {"%2.2n", -1234567.125, "-1,234,567.13"},
        {"%2.2n", -0.001, "0.00"},            // sin "-0.00"
        {"%2.0n", 1234.5, "1,235"},
        {"%2.0n", 999.49, "999"},
        {"%2.2m", 10.5, "$10.50"},
        {"%2.2m", 1234567.891, "$1,234,567.89"},
        {"%2.2m", -3, "-$3.00"},
        {"%2.2m", QString("12"), "$12.00"},   // texto de un CSV
        {"%2.2m", QString("1,234.5"), "$1,234.50"},
        {"%2.2f", 1234.5, "1234.50"},
        {"%d", 12.7, "13"},
        {"%5d", 42, "   42"},
        {"%2.2n", 1234.5, "1.234,50", ","},   // DecimalSeparator de la vista
        {"Precio: %2.2m MXN", 7, "Precio: $7.00 MXN"},
        {"100%% %2.0n", 5, "100%  5"},    // el ancho 2 rellena como Delphi
        {"###,##0", 1234567.4, "1,234,567"},
        {"###,##0", 0, "0"},
        {"###,##0", -1500, "-1,500"},
        {"#,##0.00", 0.5, "0.50"},
        {"0.00", 3.14159, "3.14"},
        {"#.##", 2.5, "2.5"},
        {"000", 7, "007"},
        {"$#,##0.00;($#,##0.00);Gratis", -12.5, "($12.50)"},
        {"$#,##0.00;($#,##0.00);Gratis", 0, "Gratis"},
        {"\"Total: \"#,##0.00", 1000, "Total: 1,000.00"},
        {"0.00E+00", 12345, "1.23E+04"},
    };
    for (const Caso &c : casos) {
        FormatoVista f;
        f.clase = "fkNumeric";
        f.cadena = c.formato;
        f.separadorDecimal = c.decimal;
        // The third argument is false, so zero values are printed rather than hidden.
        EXPECT_EQ(TextoConFormato(c.valor, f, false), QString(c.esperado)) << c.formato << " " << c.valor.toString().toStdString();
    }
}

TEST(FormatoInforme, OcultaCerosYValoresSinFormato)
{
    // Built in field order: class, format string, decimal separator, then an empty fourth string.
    FormatoVista moneda{"fkNumeric", "%2.2m", ".", ""};
    EXPECT_EQ(TextoConFormato(0.0, moneda, true), "");
    EXPECT_EQ(TextoConFormato(QString("0"), moneda, true), "");
    EXPECT_EQ(TextoConFormato(0.0, moneda, false), "$0.00");
    EXPECT_EQ(TextoConFormato(0.001, moneda, true), "$0.00"); // no es cero
    // A null QVariant gives empty text even with a format set.
    EXPECT_EQ(TextoConFormato(QVariant(), moneda, false), "");
    EXPECT_EQ(TextoConFormato(QString("ABC"), moneda, false), "ABC"); // texto no numérico: tal cual
    // With a default FormatoVista, a double prints as its plain value while a Moneda prints with
    // two decimals; for example, 12.5 prints as "12.50".
    FormatoVista sin;
    EXPECT_EQ(TextoConFormato(10.5, sin, false), "10.5");
    EXPECT_EQ(TextoConFormato(QVariant::fromValue(Moneda::deTexto("12.5")), sin, false), "12.50");
    EXPECT_EQ(TextoConFormato(QVariant::fromValue(Moneda::deTexto("12.5")), moneda, false), "$12.50");
    // In this date pattern "nn" stands for minutes and "mm" for the month, so 14:07 on 5 March
    // prints as "05/03/2024 14:07".
    FormatoVista fecha{"fkDateTime", "dd/mm/yyyy hh:nn", "", ""};
    EXPECT_EQ(TextoConFormato(QDateTime(QDate(2024, 3, 5), QTime(14, 7)), fecha, false), "05/03/2024 14:07");
}

namespace {

// Builds a MemTable named mArtImp, owned by padre, so it is freed with the caller's QObject. Its
// second row holds precio 1234.5 and Precio2 0, which the evaluator tests use for number formats
// and for hiding zeros.
MemTable *TablaImpresion(QObject *padre)
{
    // Los campos con los nombres de la tabla de impresión
    auto *t = new MemTable("mArtImp", padre);
    t->agregaCampo("clave", TipoCampo::Texto, 30);
    t->agregaCampo("articulo", TipoCampo::Texto, 100);
    t->agregaCampo("cantidad", TipoCampo::Entero);
    t->agregaCampo("precio", TipoCampo::Real);
    t->agregaCampo("Precio2", TipoCampo::Real);
    t->agregaCampo("Nota_General", TipoCampo::Texto, 50);
    // The table is opened before any row is added. Each row is then written with agrega, one
    // asigna per field and graba.
    t->abre();
    const struct { const char *clave, *nombre; double p1, p2; } filas[] = {
        {"7501000000005", "Lápiz HB", 10.5, 9}, {"7501000000012", "Goma \"blanca\"", 1234.5, 0}};
    for (const auto &f : filas) {
        t->agrega();
        t->asigna("clave", QString::fromUtf8(f.clave));
        t->asigna("articulo", QString::fromUtf8(f.nombre));
        t->asigna("precio", f.p1);
        t->asigna("Precio2", f.p2);
        t->asigna("Nota_General", QStringLiteral("Oferta"));
        t->graba();
    }
    return t;
}

// Builds a view named Memo1. A numeric format is set only when a format string is given; otherwise
// the view keeps its default format.
Vista Memo(const QString &texto, const QString &formato = {}, bool ocultaCeros = false)
{
    Vista v;
    v.nombre = "Memo1";
    v.texto = texto;
    if (!formato.isEmpty())
        v.formato = {"fkNumeric", formato, ".", ""};
    v.ocultaCeros = ocultaCeros;
    return v;
}

} // namespace

// Evaluates memo texts against the second row of the print table, as page 3 of 7, with a fixed
// clock. No warnings may be produced.
TEST(Evaluador, CamposDeLaTablaDeImpresionConTextoFijo)
{
    QObject dueno;
    MemTable *t = TablaImpresion(&dueno);
    DatosMemTable datos(*t);
    QStringList avisos;
    Evaluador ev(&avisos);
    ev.agregaDatos("frxDBDataset", &datos);
    ContextoEvaluacion c;
    // Rows count from zero, so fila 1 is the second row ("Goma \"blanca\"", 1234.5).
    c.fila = 1;
    c.pagina = 3;
    c.totalPaginas = 7;
    c.ahora = QDateTime(QDate(2024, 3, 5), QTime(9, 30));

    struct Caso
    {
        Vista vista;
        const char *esperado;
    };
    // Field names match regardless of case ("ARTICULO"). The angle-bracket form and the inline
    // "#n" format are accepted. Precio2 is 0 with hiding on, so it gives "". A "[" with no closing
    // bracket stays as written, and [Line#] gives 0 in this context.
    const Caso casos[] = {
        {Memo("[frxDBDataset.\"articulo\"]"), "Goma \"blanca\""},
        {Memo("Clave: [frxDBDataset.\"clave\"] / [frxDBDataset.\"ARTICULO\"]"), "Clave: 7501000000012 / Goma \"blanca\""},
        {Memo("[frxDBDataset.\"precio\"]", "%2.2m"), "$1,234.50"},
        {Memo("Precio: [<frxDBDataset.\"precio\">] MXN", "%2.2n"), "Precio: 1,234.50 MXN"},
        {Memo("[frxDBDataset.\"Precio2\"]", "%2.2m", true), ""},
        {Memo("Página [Page#] de [TotalPages#]"), "Página 3 de 7"},
        {Memo("[frxDBDataset.\"precio\" #n%2.0n] pesos"), "1,235 pesos"},
        {Memo("[FormatFloat('#,##0.00', <frxDBDataset.\"precio\">)]"), "1,234.50"},
        {Memo("['texto']-[Line#]"), "texto-0"},
        {Memo("Sin [cierre"), "Sin [cierre"},
        {Memo("[frxDBDataset.\"Nota_General\"]"), "Oferta"},
    };
    for (const Caso &caso : casos)
        EXPECT_EQ(ev.textoMemo(caso.vista, c), QString(caso.esperado)) << caso.vista.texto.toStdString();
    Vista fecha = Memo("Impreso el [Date]");
    fecha.formato = {"fkDateTime", "dd/mm/yyyy", "", ""};
    EXPECT_EQ(ev.textoMemo(fecha, c), "Impreso el 05/03/2024");
    fecha.formato = {};
    EXPECT_EQ(ev.textoMemo(fecha, c), "Impreso el 05/03/2024"); // sin formato: día/mes/año
    EXPECT_TRUE(avisos.isEmpty()) << avisos.join('\n').toStdString();

    // Campo ligado sin expresión y expresiones apagadas
    Vista ligada = Memo("");
    // With empty text and a bound dataset and field, the memo shows that field's value.
    ligada.conjunto = "frxDBDataset";
    ligada.campo = "clave";
    EXPECT_EQ(ev.textoMemo(ligada, c), "7501000000012");
    Vista literal = Memo("[frxDBDataset.\"clave\"]");
    // With expressions turned off, the bracketed text is printed as written.
    literal.permiteExpresiones = false;
    EXPECT_EQ(ev.textoMemo(literal, c), "[frxDBDataset.\"clave\"]");
}

// While only one dataset is registered, an unknown alias such as frxDBArticulos is bound to it,
// and one warning names the alias. A band using that alias then counts the 2 rows.
TEST(Evaluador, OtroAliasSeLigaAlConjuntoUnicoYLoDesconocidoAvisa)
{
    QObject dueno;
    MemTable *t = TablaImpresion(&dueno);
    DatosMemTable datos(*t);
    QStringList avisos;
    Evaluador ev(&avisos);
    ev.agregaDatos("frxDBDataset", &datos);
    ContextoEvaluacion c;
    // Row 0 is the first row, "Lápiz HB".
    c.fila = 0;
    Vista v = Memo("[frxDBArticulos.\"articulo\"]");
    EXPECT_EQ(ev.textoMemo(v, c), QString::fromUtf8("Lápiz HB"));
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos[0].contains("frxDBArticulos"));
    Banda b;
    b.conjunto = "frxDBArticulos";
    EXPECT_EQ(ev.filasDe(b), 2);

    avisos.clear();
    // Each failing bracket, the unknown field and the Sum call, gives empty text and one warning.
    // Only the letters A, B and C remain.
    Vista mala = Memo("A[frxDBDataset.\"noexiste\"]B[Sum(<x>)]C");
    EXPECT_EQ(ev.textoMemo(mala, c), "ABC");
    EXPECT_EQ(avisos.size(), 2) << avisos.join('\n').toStdString();

    // Con dos conjuntos no se adivina
    DatosTabla otro({"x"});
    ev.agregaDatos("frxOtro", &otro);
    EXPECT_EQ(ev.datos("frxDBArticulos"), nullptr);
    EXPECT_EQ(ev.datos("FRXDBDATASET"), &datos);
}

// Formatos y expresiones hostiles: respuesta inmediata y acotada, sin desbordar la pila
TEST(FormatoInforme, AnchosEnormesYAnidacionProfunda)
{
    // A width of 400000000 is capped, so the result is 255 characters long, with the number at its
    // end.
    const QString ancho = FormatoDelphi(QStringLiteral("%400000000.2n"), 12.5);
    EXPECT_EQ(ancho.size(), 255);
    EXPECT_TRUE(ancho.endsWith(QStringLiteral("12.50")));
    // The precision in "%.400000000d" is capped the same way, at 255 characters.
    EXPECT_EQ(FormatoDelphi(QStringLiteral("%.400000000d"), 7).size(), 255);

    QObject dueno;
    MemTable *t = TablaImpresion(&dueno);
    DatosMemTable datos(*t);
    QStringList avisos;
    Evaluador ev(&avisos);
    ev.agregaDatos("frxDBDataset", &datos);
    ContextoEvaluacion c;
    c.fila = 1;
    // Wraps the field in 20000 nested FormatFloat calls. Evaluation must stop with a warning about
    // nesting levels and give empty text for the bracket, leaving "AB".
    QString expr = QStringLiteral("<frxDBDataset.\"precio\">");
    for (int i = 0; i < 20000; ++i)
        expr = QStringLiteral("FormatFloat('0',") + expr + QLatin1Char(')');
    EXPECT_EQ(ev.textoMemo(Memo("A[" + expr + "]B"), c), "AB");
    ASSERT_FALSE(avisos.isEmpty());
    EXPECT_TRUE(avisos.last().contains(QStringLiteral("niveles anidados"))) << avisos.last().toStdString();
    // Y en línea con un ancho enorme
    Evaluador ev2;
    ev2.agregaDatos("frxDBDataset", &datos);
    EXPECT_EQ(ev2.textoMemo(Memo("[frxDBDataset.\"precio\" #n%999999999.2n]"), c).size(), 255);
}
