// Lector de libros de cálculo con libros guardados por LibreOffice (tests/platform/datos,
// generados de libro.fods con "soffice --headless --convert-to xlsx|xls|ods")
#include "Entorno.h"
#include "platform/LibroCalculo.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

QString Datos(const char *nombre)
{
    return Entorno::fuentes() + QStringLiteral("/tests/platform/datos/") + QString::fromUtf8(nombre);
}

QByteArray Bytes(const QString &ruta)
{
    QFile f(ruta);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(ruta);
    return f.readAll();
}

// Mensaje del error al leer los bytes; vacío si se leyó
QString ErrorDe(const QByteArray &b, const LimitesLibro &l = {})
{
    try {
        (void)LibroCalculo::deBytes(b, l);
        return {};
    } catch (const ErrorLibro &e) {
        return e.texto();
    }
}

// .xlsx mínimo hecho a mano con las partes dadas
QByteArray Xlsx(const QByteArray &hoja, const QByteArray &cadenas = {})
{
    QByteArray r;
    QBuffer b(&r);
    QuaZip z(&b);
    EXPECT_TRUE(z.open(QuaZip::mdCreate));
    auto parte = [&](const char *nombre, const QByteArray &contenido) {
        QuaZipFile f(&z);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(nombre))));
        f.write(contenido);
        f.close();
    };
    parte("[Content_Types].xml", "<Types/>");
    parte("xl/workbook.xml", "<workbook><sheets><sheet name=\"H\" sheetId=\"1\"/></sheets></workbook>");
    parte("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + hoja + "</sheetData></worksheet>");
    if (!cadenas.isEmpty())
        parte("xl/sharedStrings.xml", "<sst>" + cadenas + "</sst>");
    z.close();
    return r;
}

struct Caso
{
    int renglon, columna;
    const char *texto;
};

// Lo que debe leerse de cada formato del mismo libro
const Caso kCasos[] = {
    {1, 1, "Clave"},
    {1, 5, "Nota"},
    {2, 1, "7501234567890"},           // clave numérica larga: sin exponente ni ".0"
    {2, 2, "Martillo de uña 16 oz"},   // acentos
    {2, 3, "3"},                       // entero sin ".0"
    {2, 4, "05/01/2025"},              // fecha
    {2, 5, "Precio 12,50 por pieza"},  // coma decimal dentro de un texto
    {3, 1, "0750123456789"},           // clave guardada como texto: conserva el cero
    {3, 3, "2.5"},                     // decimales con punto
    {3, 4, ""},                        // celda vacía
    {3, 5, "Caja con 1,000 piezas"},
    {4, 1, ""},                        // renglón en blanco
    {4, 5, ""},
    {5, 1, "ÑANDÚ-001"},
    {5, 2, "Cinta métrica «5 m»"},
    {5, 3, "6"},                       // fórmula: su valor guardado
    {5, 4, "Lote ÑANDÚ-001"},          // fórmula de texto
    {5, 5, "-4"},
    {6, 2, ""},
    {8, 1, "750123456789012"},        // 15 dígitos, la precisión de la hoja
    {8, 3, "0.1"},
    {8, 4, "123456789012"},
    {8, 5, "1000000"},
    {9, 1, ""},                        // fuera del rango usado
    {1, 6, ""},
};

class LibroFormatos : public testing::TestWithParam<const char *>
{};

TEST_P(LibroFormatos, LeeCadaCeldaComoLaMuestraLaHoja)
{
    const QString ruta = Datos(GetParam());
    LibroCalculo libro;
    try {
        libro = LibroCalculo::lee(ruta);
    } catch (const ErrorLibro &e) {
        FAIL() << qPrintable(e.texto());
    }
    // Rango usado de verdad: sin los renglones y columnas vacíos que el archivo declara
    EXPECT_EQ(libro.ultimoRenglon(), 8);
    EXPECT_EQ(libro.ultimaColumna(), 5);
    const bool xls = QString::fromLatin1(GetParam()).endsWith(QLatin1String(".xls"));
    for (const Caso &c : kCasos)
        EXPECT_EQ(libro.celda(c.renglon, c.columna),
                  // En .xls LibreOffice guarda 0 como valor de una fórmula de texto (sin su registro
                  // STRING): es lo que hay en el archivo
                  xls && c.renglon == 5 && c.columna == 4 ? QStringLiteral("0") : QString::fromUtf8(c.texto))
            << GetParam() << " renglón " << c.renglon << " columna " << c.columna;
    // Los mismos bytes leídos de memoria dan lo mismo
    const LibroCalculo otro = LibroCalculo::deBytes(Bytes(ruta));
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(otro.renglon(r), libro.renglon(r)) << GetParam() << " renglón " << r;
}

INSTANTIATE_TEST_SUITE_P(LibreOffice, LibroFormatos, testing::Values("libro.xlsx", "libro.xls", "libro.ods"));

TEST(LibroCalculo, NumerosComoTexto)
{
    const struct
    {
        double v;
        const char *texto;
    } casos[] = {
        {7501234567890.0, "7501234567890"}, {0.1, "0.1"},   {-0.0, "0"},
        {1e20, "100000000000000000000"},    {1e-7, "0.0000001"}, {2.50, "2.5"},
        {123456.789, "123456.789"},         {-3.0, "-3"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TextoNumeroLibro(c.v), QString::fromLatin1(c.texto)) << c.texto;
    EXPECT_THROW(TextoNumeroLibro(std::numeric_limits<double>::infinity()), ErrorLibro);
    EXPECT_THROW(TextoNumeroLibro(std::numeric_limits<double>::quiet_NaN()), ErrorLibro);
}

TEST(LibroCalculo, XlsxConTextosEnLineaYSinReferencias)
{
    const LibroCalculo l = LibroCalculo::deBytes(Xlsx(
        "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>uno </t><r><t>dos</t></r><rPh><t>x</t></rPh></is></c>"
        "<c t=\"s\"><v>1</v></c><c><v>1.5E+3</v></c><c t=\"b\"><v>1</v></c></row>",
        "<si><t>cero</t></si><si><r><t>u</t></r><r><t>no</t></r></si>"));
    EXPECT_EQ(l.ultimoRenglon(), 2);
    EXPECT_EQ(l.celda(2, 2), QStringLiteral("uno dos"));
    EXPECT_EQ(l.celda(2, 3), QStringLiteral("uno"));
    EXPECT_EQ(l.celda(2, 4), QStringLiteral("1500"));
    EXPECT_EQ(l.celda(2, 5), QStringLiteral("VERDADERO"));
}

TEST(LibroCalculo, ArchivosMalosDanUnMensajeEnEspanol)
{
    const QByteArray xlsx = Bytes(Datos("libro.xlsx"));
    const QByteArray xls = Bytes(Datos("libro.xls"));
    const struct
    {
        const char *nombre;
        QByteArray bytes;
        const char *mensaje; // parte del mensaje
    } casos[] = {
        {"vacío", QByteArray(), "está vacío"},
        {"texto", QByteArray("Clave,Nombre\n1,2\n"), "no es de un libro de cálculo"},
        {"zip cortado", xlsx.left(xlsx.size() / 2), "dañado"},
        {"zip con basura", xlsx.left(40) + QByteArray(3000, 'x'), "dañado"},
        {"xls cortado", xls.left(1500), "dañado"},
        {"xls con basura", xls.left(520) + QByteArray(6000, '\x7f'), "dañado"},
        {"ods cifrado", Bytes(Datos("cifrado.ods")), "contraseña"},
        {"xlsx cifrado", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0') +
                             QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32),
         "contraseña"},
        {"número infinito", Xlsx("<row r=\"1\"><c r=\"A1\"><v>inf</v></c></row>"), "no válido"},
        {"número que no es", Xlsx("<row r=\"1\"><c r=\"A1\"><v>abc</v></c></row>"), "no es un número"},
        {"texto compartido que no existe", Xlsx("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"), "no existe"},
        {"XML roto", Xlsx("<row r=\"1\"><c r=\"A1\"><v>1</c></row>"), "XML"},
        {"referencia mala", Xlsx("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"), "referencia"},
    };
    for (const auto &c : casos) {
        const QString e = ErrorDe(c.bytes);
        EXPECT_TRUE(e.contains(QString::fromUtf8(c.mensaje))) << c.nombre << ": " << qPrintable(e);
    }
}

TEST(LibroCalculo, LimitesConMensajeQueLosNombra)
{
    const QByteArray xlsx = Bytes(Datos("libro.xlsx"));
    const struct
    {
        const char *nombre;
        LimitesLibro limites;
        const char *mensaje;
    } casos[] = {
        {"archivo", {.bytesArchivo = 1000}, "hasta 1 MB"},
        {"parte", {.bytesParte = 100}, "sin comprimir"},
        {"renglones", {.renglones = 5}, "renglón 5"},
        {"columnas", {.columnas = 3}, "columna 3"},
        {"largo", {.largoCelda = 10}, "10 caracteres"},
        {"celdas", {.celdas = 12}, "más de 12"},
    };
    for (const auto &c : casos) {
        const QString e = ErrorDe(xlsx, c.limites);
        EXPECT_TRUE(e.contains(QString::fromUtf8(c.mensaje))) << c.nombre << ": " << qPrintable(e);
    }
    // Los renglones vacíos al final no cuentan para el límite
    EXPECT_TRUE(ErrorDe(Bytes(Datos("libro.ods")), {.renglones = 8, .columnas = 5}).isEmpty());
}

TEST(LibroCalculo, ArchivoQueNoExiste)
{
    try {
        (void)LibroCalculo::lee(QStringLiteral("/no/existe/libro.xlsx"));
        FAIL();
    } catch (const ErrorLibro &e) {
        EXPECT_TRUE(e.texto().startsWith(QStringLiteral("No se pudo abrir el archivo \"libro.xlsx\""))) << qPrintable(e.texto());
    }
}

} // namespace
