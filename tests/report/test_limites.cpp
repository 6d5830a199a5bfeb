// Archivos de datos CSV y formas de fuera: lo que se lee y los topes, cada uno con su mensaje
#include "report/ArchivoForma.h"
#include "report/FuenteDatos.h"
#include "report/Informe.h"

#include "Entorno.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One CSV input together with its expected header names and rows; all values are compared as text.
struct CasoCsv
{
    const char *nombre;
    QByteArray bytes;
    QStringList campos;
    QList<QStringList> filas;
};

// Returns one table row as strings, so whole rows can be compared at once.
QStringList Fila(const DatosTabla &t, int f)
{
    QStringList r;
    for (int c = 0; c < t.numCampos(); ++c)
        r << t.valor(f, c).toString();
    return r;
}

} // namespace

// Separador del encabezado, comillas, renglones en blanco, Windows-1252
TEST(DatosCsv, SeLeenComoLosEscribeUnaHojaDeCalculo)
{
    // The header line sets the separator, so with ";" the comma in "12,50" stays inside the field.
    // Quoted fields may contain line breaks and doubled quotes. Lines holding only spaces and
    // separators give no row, and missing trailing fields come out empty.
    const QList<CasoCsv> casos = {
        {"comas", "clave,articulo\r\n1,Lápiz\r\n2,Goma\r\n", {"clave", "articulo"}, {{"1", "Lápiz"}, {"2", "Goma"}}},
        {"punto y coma con comas dentro", "clave;precio\n1;12,50\n", {"clave", "precio"}, {{"1", "12,50"}}},
        {"tabulador", "a\tb\n1\t2\n", {"a", "b"}, {{"1", "2"}}},
        {"comillas con salto y comilla doble", "clave,nombre\n7,\"Tornillo \"\"T\"\"\nlargo\"\n", {"clave", "nombre"},
         {{"7", "Tornillo \"T\"\nlargo"}}},
        {"renglones en blanco y campos que faltan", "a,b\n\n1\n , \n", {"a", "b"}, {{"1", ""}}},
        {"Windows-1252", QByteArray("nombre\n\xd1" "and\xfa\n"), {"nombre"}, {{"Ñandú"}}},
    };
    for (const CasoCsv &c : casos) {
        DatosTabla t;
        QString error;
        ASSERT_TRUE(LeeCsvDeBytes(c.bytes, t, error)) << c.nombre << ": " << error.toStdString();
        ASSERT_EQ(t.numCampos(), c.campos.size()) << c.nombre;
        for (int i = 0; i < c.campos.size(); ++i)
            EXPECT_EQ(t.nombreCampo(i), c.campos[i]) << c.nombre;
        ASSERT_EQ(t.numFilas(), c.filas.size()) << c.nombre;
        for (int f = 0; f < c.filas.size(); ++f)
            EXPECT_EQ(Fila(t, f), c.filas[f]) << c.nombre;
    }
}

// Cada tope da un error que lo nombra, sin leer de más ni dejar datos a medias
TEST(DatosCsv, ArchivosFueraDeLosToposDanUnMensaje)
{
    // The header gets LimitesDatos::columnas + 6 fields: "a" plus columnas + 5 more.
    QByteArray muchasColumnas = "a";
    for (int i = 0; i < LimitesDatos::columnas + 5; ++i)
        muchasColumnas += ",c";
    muchasColumnas += "\n";
    QByteArray campoLargo = "a\n" + QByteArray(LimitesDatos::largoCampo + 10, 'x') + "\n";
    QByteArray comillaLarga = "a\n\"" + QByteArray(LimitesDatos::largoCampo + 10, 'x') + "\"\n";
    QByteArray muchosRenglones = "a\n";
    // Reserving the space up front avoids repeated reallocation while appending millions of "1\n"
    // lines.
    muchosRenglones.reserve(2 * (LimitesDatos::renglones + 10));
    for (int i = 0; i < LimitesDatos::renglones + 5; ++i)
        muchosRenglones += "1\n";
    const struct
    {
        QByteArray bytes;
        const char *mensaje;
    } casos[] = {
        {muchasColumnas, "más de 1000 columnas en la línea 1, el límite del programa"},
        {campoLargo, "un campo de más de 32767 caracteres en la línea 2, el límite del programa"},
        {comillaLarga, "un campo de más de 32767 caracteres en la línea 2, el límite del programa"},
        {muchosRenglones, "más de 2000000 renglones, el límite del programa"},
        {"a,b\n1,\"sin cerrar\n2,3\n", "comillas sin cerrar desde la línea 2"},
        {"  \r\n", "falta la línea de encabezado"},
    };
    QTemporaryDir dir(Entorno::carpeta() + QStringLiteral("/limites-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    // Each case starts from a table that already has a column and a row. The same bytes must fail
    // both in LeeCsvDeBytes and, once written to a file, in AbreDatos, with an identical message.
    for (const auto &c : casos) {
        DatosTabla t({QStringLiteral("previo")});
        t.agregaFila({1});
        QString error;
        EXPECT_FALSE(LeeCsvDeBytes(c.bytes, t, error)) << c.mensaje;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.mensaje))) << error.toStdString();
        // El lector a pedido (etiquetas-pdf) da el mismo mensaje
        const QString ruta = dir.filePath(QStringLiteral("caso.csv"));
        QFile f(ruta);
        // Truncate keeps a shorter case from leaving bytes of an earlier, longer one in the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        QString errorArchivo;
        EXPECT_EQ(AbreDatos(ruta, errorArchivo), nullptr) << c.mensaje;
        EXPECT_EQ(errorArchivo, error);
    }

    // Un archivo de más de 256 MB se rechaza por su tamaño, sin leerlo (disperso: no ocupa disco)
    const QString grande = dir.filePath(QStringLiteral("grande.csv"));
    {
        QFile f(grande);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a\n1\n");
        // The file ends one byte past LimitesDatos::bytes. LeeCsv, LeeDatos and AbreDatos must
        // each reject it with the size message.
        ASSERT_TRUE(f.resize(LimitesDatos::bytes + 1));
    }
    DatosTabla t;
    QString error;
    EXPECT_FALSE(LeeCsv(grande, t, error));
    EXPECT_TRUE(error.contains(QStringLiteral("pesa más de 256 MB, el límite del programa"))) << error.toStdString();
    EXPECT_FALSE(LeeDatos(grande, t, error));
    EXPECT_TRUE(error.contains(QStringLiteral("pesa más de 256 MB"))) << error.toStdString();
    EXPECT_EQ(AbreDatos(grande, error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("pesa más de 256 MB"))) << error.toStdString();

    // Una forma de más de 32 MB, igual
    const QString forma = dir.filePath(QStringLiteral("grande.fr3"));
    {
        QFile f(forma);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<TfrxReport><TfrxReportPage Name=\"P\"/></TfrxReport>");
        // (32 << 20) + 1 is 33554433 bytes, one past 32 MB. The file starts as a small valid form,
        // so the rejection comes from its size alone, and p is left with no pages.
        ASSERT_TRUE(f.resize((32 << 20) + 1));
    }
    Plantilla p;
    EXPECT_FALSE(LeeForma(forma, p, error));
    EXPECT_TRUE(error.contains(QStringLiteral("grande.fr3 pesa más de 32 MB, el límite del programa para formas")))
        << error.toStdString();
    EXPECT_TRUE(p.paginas.isEmpty());
    // The byte reader applies the same limit and names the file by the name it is given, x.fr3.
    EXPECT_FALSE(LeeFormaDeBytes(QByteArray((32 << 20) + 1, ' '), p, error, nullptr, QStringLiteral("x.fr3")));
    EXPECT_TRUE(error.contains(QStringLiteral("x.fr3 pesa más de 32 MB"))) << error.toStdString();
}

// Una página que tarda más que el límite detiene el trabajo con un mensaje que lo nombra
TEST(LimitesInforme, TiempoPorPagina)
{
    // Exports 70 rows with the shelf form once without a limit, which must succeed. It then
    // exports with a per-page limit of 0, so page 1 exceeds it and the export stops with a message
    // naming that page.
    QTemporaryDir dir(Entorno::carpeta() + QStringLiteral("/limites-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    DatosTabla datos({QStringLiteral("clave"), QStringLiteral("articulo"), QStringLiteral("precio")});
    for (int i = 0; i < 70; ++i)
        datos.agregaFila({QStringLiteral("750100000%1").arg(1000 + i), QStringLiteral("Artículo %1").arg(i), 10 + i});
    Informe inf;
    ASSERT_TRUE(inf.carga(Entorno::fuentes() + QStringLiteral("/Formatos/Anaquel 3x10 Carta.fr3"))) << inf.error().toStdString();
    inf.ponDatos(&datos);
    EXPECT_TRUE(inf.exportaPdf(dir.filePath(QStringLiteral("bien.pdf")))) << inf.error().toStdString();
    inf.ponLimitePorPagina(0);
    EXPECT_FALSE(inf.exportaPdf(dir.filePath(QStringLiteral("lenta.pdf"))));
    EXPECT_TRUE(inf.error().startsWith(QStringLiteral("La página 1 tardó más de 0 s en componerse y dibujarse, el "
                                                      "límite del programa por página.")))
        << inf.error().toStdString();
}
