// Lector de libros de cálculo con libros guardados por LibreOffice (tests/platform/datos,
// generados de libro.fods con "soffice --headless --convert-to xlsx|xls|ods")
#include "Entorno.h"
#include "platform/LibroCalculo.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// Files read by these tests live under tests/platform/datos in the source tree that
// Entorno::fuentes returns.
QString Datos(const char *nombre)
{
    return Entorno::fuentes() + QStringLiteral("/tests/platform/datos/") + QString::fromUtf8(nombre);
}

// A failed open is reported but does not stop the test; the caller then gets an empty array.
QByteArray Bytes(const QString &ruta)
{
    QFile f(ruta);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(ruta);
    return f.readAll();
}

// Mensaje del error al leer los bytes; vacío si se leyó
QString ErrorDe(const QByteArray &b, const LimitesLibro &l = {})
{
    // Only ErrorLibro is caught; any other exception escapes to the test.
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
    // The zip is written into r through the buffer and is complete only after z.close().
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
    // Fixed parts describe one sheet named "H". The hoja text goes inside sheetData, and the
    // shared-strings part is left out when cadenas is empty.
    parte("[Content_Types].xml", "<Types/>");
    parte("xl/workbook.xml", "<workbook><sheets><sheet name=\"H\" sheetId=\"1\"/></sheets></workbook>");
    parte("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + hoja + "</sheetData></worksheet>");
    if (!cadenas.isEmpty())
        parte("xl/sharedStrings.xml", "<sst>" + cadenas + "</sst>");
    z.close();
    return r;
}

// ---------------------------------------------------------------- .xls armados a mano

QByteArray L16(int v)
{
    // Little-endian 16-bit value, low byte first; for example, 0x0809 gives 09 08.
    const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    return QByteArray(b, 2);
}

// Little-endian 32-bit value built from its two halves.
QByteArray L32(quint32 v)
{
    return L16(int(v & 0xFFFF)) + L16(int(v >> 16));
}

// Copies the 8 bytes of the double in the machine's byte order.
QByteArray Doble(double v)
{
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}

// A record is its type, its body length, then the body, with both numbers in 16 bits.
QByteArray Reg(int tipo, const QByteArray &cuerpo)
{
    return L16(tipo) + L16(int(cuerpo.size())) + cuerpo;
}

// Row and column are 0-based here, so Celda(0, 0, x) is read back as cell (1, 1); the third value
// is the format index.
QByteArray Celda(int renglon, int columna, int xf)
{
    return L16(renglon) + L16(columna) + L16(xf);
}

// Raw UTF-16 code units in the machine's order, with no terminator.
QByteArray Utf16(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

// Texto de BIFF8 en UTF-16 (opción 1)
QByteArray Uni(const QString &s)
{
    // Character count, option byte 1 for two-byte characters, then the characters.
    return L16(int(s.size())) + QByteArray(1, '\1') + Utf16(s);
}

QByteArray Bof(int version, int tipo)
{
    // After version and type, the body has 12 zero bytes for version 0x0600 and 4 for any other
    // version.
    return Reg(0x0809, L16(version) + L16(tipo) + QByteArray(version == 0x0600 ? 12 : 4, '\0'));
}

// Archivo compuesto mínimo con un solo flujo, de al menos 4096 bytes (fuera del mini flujo)
QByteArray Ole(QByteArray flujo, const QString &nombre)
{
    // Short streams are padded with zeros up to 4096 bytes; longer ones keep their length.
    flujo.append(QByteArray(std::max<qsizetype>(0, 4096 - flujo.size()), '\0'));
    // Number of 512-byte sectors, rounded up, so 4096 bytes give 8.
    const int sectores = int((flujo.size() + 511) / 512);
    // The single table sector holds 128 entries and two go to the table and the directory, so at
    // most 126 stream sectors fit.
    EXPECT_LE(sectores, 126);
    auto pon32 = [](QByteArray &b, int i, quint32 v) { b.replace(i, 4, L32(v)); };
    QByteArray h(512, '\0');
    h.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    h.replace(0x18, 8, L16(0x3E) + L16(3) + L16(0xFFFE) + L16(9));
    h.replace(0x20, 2, L16(6));
    pon32(h, 0x2C, 1);          // un sector de la tabla: el 0
    pon32(h, 0x30, 1);          // directorio en el sector 1
    pon32(h, 0x38, 4096);
    pon32(h, 0x3C, 0xFFFFFFFE); // sin mini tabla
    pon32(h, 0x44, 0xFFFFFFFE);
    pon32(h, 0x4C, 0);
    // The rest of the header's list of table sectors is filled with 0xFFFFFFFF, since only its
    // first entry is used.
    for (int i = 1; i < 109; ++i)
        pon32(h, 0x4C + 4 * i, 0xFFFFFFFF);
    QByteArray fat(512, '\xFF');
    // Sector 0 holds the table itself and sector 1 the directory. The directory's chain ends at
    // once, with the same value that ends the stream's chain.
    pon32(fat, 0, 0xFFFFFFFD);
    pon32(fat, 4, 0xFFFFFFFE);
    for (int s = 0; s < sectores; ++s)
        pon32(fat, 8 + 4 * s, s + 1 < sectores ? quint32(s + 3) : 0xFFFFFFFE);
    QByteArray dir(512, '\0');
    // Fills 128-byte directory entry i with the UTF-16 name, its byte length including the
    // terminator, the type, two empty sibling links, the child, the first sector and the size.
    auto entrada = [&](int i, const QString &n, int tipo, quint32 hijo, quint32 inicio, quint32 tam) {
        const int b = 128 * i;
        dir.replace(b, int(n.size()) * 2, Utf16(n));
        dir.replace(b + 0x40, 2, L16(int(n.size() + 1) * 2));
        dir[b + 0x42] = char(tipo);
        pon32(dir, b + 0x44, 0xFFFFFFFF);
        pon32(dir, b + 0x48, 0xFFFFFFFF);
        pon32(dir, b + 0x4C, hijo);
        pon32(dir, b + 0x74, inicio);
        pon32(dir, b + 0x78, tam);
    };
    // Root entry with entry 1 as its child and no data of its own.
    entrada(0, QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
    // The stream starts at sector 2, and its recorded size is the length after the 4096-byte
    // padding.
    entrada(1, nombre, 2, 0xFFFFFFFF, 2, quint32(flujo.size()));
    // Pads to whole sectors only after the size has been recorded.
    flujo.append(QByteArray(sectores * 512 - flujo.size(), '\0'));
    // File sector n starts at byte 512 * (n + 1), after the 512-byte header.
    return h + fat + dir + flujo;
}

// Libro: parte global (con BOUNDSHEET al final) y la hoja
QByteArray Libro(int version, const QByteArray &globales, const QByteArray &hojaAntes, const QByteArray &hoja)
{
    const bool biff8 = version == 0x0600;
    // A sheet entry holds the stream position of the sheet's opening record, a zero byte, the type
    // byte and the name "Hoja" with its length, plus a zero option byte in version 0x0600.
    auto hojaEn = [&](quint32 pos, int tipo) {
        return Reg(0x0085, L32(pos) + QByteArray(1, '\0') + QByteArray(1, char(tipo)) +
                               (biff8 ? QByteArray("\x04\x00Hoja", 6) : QByteArray("\x04Hoja", 5)));
    };
    QByteArray g = Bof(version, 5) + globales + hojaAntes;
    // The sheet begins after the global part, its entry and the closing record, whose empty body
    // leaves 4 bytes. The entry's size does not depend on the position, so an entry built with 0
    // measures it.
    const qsizetype largo = g.size() + hojaEn(0, 0).size() + 4;
    g += hojaEn(quint32(largo), 0) + Reg(0x000A, {});
    // Checks the computed position against what was actually built.
    EXPECT_EQ(g.size(), largo);
    // The sheet follows the global part directly, opened with type 0x10 and closed the same way.
    return g + Bof(version, 0x10) + hoja + Reg(0x000A, {});
}

// Checks the row count and only the listed cells, using 1-based coordinates; columns beyond a
// row's list are not checked.
void EsperaCeldas(const LibroCalculo &l, const std::vector<QStringList> &renglones)
{
    EXPECT_EQ(l.ultimoRenglon(), int(renglones.size()));
    for (size_t r = 0; r < renglones.size(); ++r)
        for (int c = 0; c < renglones[r].size(); ++c)
            EXPECT_EQ(l.celda(int(r) + 1, c + 1), renglones[r][c]) << "renglón " << r + 1 << " columna " << c + 1;
}

// Registros del flujo "Workbook" de libro.xls (LibreOffice lo deja seguido en el archivo)
struct RegistroXls
{
    qsizetype pos;
    int tipo, largo;
};

// Walks the stream from its first record to the third closing record, storing each record's
// position, type and length.
std::vector<RegistroXls> Registros(const QByteArray &xls)
{
    std::vector<RegistroXls> r;
    // These are the bytes that Bof(0x0600, 5) writes, so the search finds the start of the
    // workbook stream.
    qsizetype p = xls.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06\x05\x00", 8));
    int fines = 0;
    // The walk also stops if a length points past the end of the file.
    while (p >= 0 && p + 4 <= xls.size() && fines < 3) {
        const auto *u = reinterpret_cast<const uchar *>(xls.constData() + p);
        r.push_back({p, u[0] | u[1] << 8, u[2] | u[3] << 8});
        if (r.back().tipo == 0x000A)
            ++fines;
        p += 4 + r.back().largo;
    }
    // Fewer than three closing records means the walk did not reach the end of the stream.
    EXPECT_EQ(fines, 3);
    return r;
}

// Posición del n-ésimo registro del tipo dado
qsizetype Busca(const std::vector<RegistroXls> &regs, int tipo, int n = 0)
{
    // n counts matches from 0, so n = 5 returns the sixth record of that type.
    for (const RegistroXls &r : regs)
        if (r.tipo == tipo && n-- == 0)
            return r.pos;
    // When nothing matches, the failure is recorded and 0 is returned so the test can continue.
    ADD_FAILURE() << "no hay registro " << tipo;
    return 0;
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

// Each parameter is a file name in the data folder, holding the same book saved in a different
// format.
class LibroFormatos : public testing::TestWithParam<const char *>
{};

TEST_P(LibroFormatos, LeeCadaCeldaComoLaMuestraLaHoja)
{
    const QString ruta = Datos(GetParam());
    LibroCalculo libro;
    // On a read error FAIL ends the test, so the checks below never see a default book.
    try {
        libro = LibroCalculo::lee(ruta);
    } catch (const ErrorLibro &e) {
        FAIL() << qPrintable(e.texto());
    }
    // Rango usado de verdad: sin los renglones y columnas vacíos que el archivo declara
    EXPECT_EQ(libro.ultimoRenglon(), 8);
    // Only rows and columns with data count (8 and 5), even if the file declares more.
    EXPECT_EQ(libro.ultimaColumna(), 5);
    // Only .xls gets the exception for row 5, column 4 below.
    const bool xls = QString::fromLatin1(GetParam()).endsWith(QLatin1String(".xls"));
    for (const Caso &c : kCasos)
        EXPECT_EQ(libro.celda(c.renglon, c.columna),
                  // En .xls LibreOffice guarda 0 como valor de una fórmula de texto (sin su registro
                  // STRING): es lo que hay en el archivo
                  xls && c.renglon == 5 && c.columna == 4 ? QStringLiteral("0") : QString::fromUtf8(c.texto))
            << GetParam() << " renglón " << c.renglon << " columna " << c.columna;
    // Los mismos bytes leídos de memoria dan lo mismo
    const LibroCalculo otro = LibroCalculo::deBytes(Bytes(ruta));
    // Reading the same bytes from memory must give the same 8 rows as reading the file.
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(otro.renglon(r), libro.renglon(r)) << GetParam() << " renglón " << r;
}

// Runs the test once for each format.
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
    // Numbers keep all their digits, with no exponent and no trailing ".0", and negative zero
    // reads as "0".
    for (const auto &c : casos)
        EXPECT_EQ(TextoNumeroLibro(c.v), QString::fromLatin1(c.texto)) << c.texto;
    // Values with no text form throw instead of giving text.
    EXPECT_THROW(TextoNumeroLibro(std::numeric_limits<double>::infinity()), ErrorLibro);
    EXPECT_THROW(TextoNumeroLibro(std::numeric_limits<double>::quiet_NaN()), ErrorLibro);
}

TEST(LibroCalculo, XlsxConTextosEnLineaYSinReferencias)
{
    // The first cell is inline text built from a plain piece and a run, with the phonetic text "x"
    // left out. Cells without r take the columns after B2, so the shared string, the number and
    // the boolean land in C2, D2 and E2.
    const LibroCalculo l = LibroCalculo::deBytes(Xlsx(
        "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>uno </t><r><t>dos</t></r><rPh><t>x</t></rPh></is></c>"
        "<c t=\"s\"><v>1</v></c><c><v>1.5E+3</v></c><c t=\"b\"><v>1</v></c></row>",
        "<si><t>cero</t></si><si><r><t>u</t></r><r><t>no</t></r></si>"));
    EXPECT_EQ(l.ultimoRenglon(), 2);
    EXPECT_EQ(l.celda(2, 2), QStringLiteral("uno dos"));
    // Shared string 1 joins its two runs into "uno".
    EXPECT_EQ(l.celda(2, 3), QStringLiteral("uno"));
    // 1.5E+3 is written without its exponent.
    EXPECT_EQ(l.celda(2, 4), QStringLiteral("1500"));
    EXPECT_EQ(l.celda(2, 5), QStringLiteral("VERDADERO"));
}

TEST(LibroCalculo, ArchivosMalosDanUnMensajeEnEspanol)
{
    // The damaged inputs are cut or padded copies of these real books.
    const QByteArray xlsx = Bytes(Datos("libro.xlsx"));
    const QByteArray xls = Bytes(Datos("libro.xls"));
    // The encrypted .xlsx case is the 8-byte signature that Ole also writes, followed by the
    // UTF-16 name "EncryptedPackage". The expected message asks for a password, not a damaged
    // file.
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
        // Each message need only contain the given part.
        const QString e = ErrorDe(c.bytes);
        EXPECT_TRUE(e.contains(QString::fromUtf8(c.mensaje))) << c.nombre << ": " << qPrintable(e);
    }
}

// Textos compartidos partidos entre CONTINUE (con y sin byte de opciones al reanudar), formatos
// enriquecidos y datos extra que se saltan, fechas con base 1904, fórmulas y un gráfico dentro
TEST(LibroCalculo, XlsTextosPartidosEnContinueFechasYFormulas)
{
    // Eight bytes of formatting runs, split 4 and 4 across two CONTINUE records.
    const QByteArray runs("\x01\x00\x02\x00\x03\x00\x04\x00", 8);
    // Total and unique counts are both 4. The first string has 15 characters, option 0 for one
    // byte each, and only its first 9 are in this record.
    const QByteArray sst = L32(4) + L32(4) + L16(15) + QByteArray(1, '\0') + "Martillo ";
    // Resumes with option byte 1, so the remaining 6 characters come as UTF-16: "Martillo " plus
    // "de uña" makes 15. The second string follows: 7 characters, a run count of 2 and 6 bytes of
    // extra data ahead of its UTF-16 text, then the first half of its runs.
    const QByteArray cont1 = QByteArray(1, '\1') + Utf16(QStringLiteral("de uña")) + L16(7) + QByteArray(1, '\x0D') +
                             L16(2) + L32(6) + Utf16(QStringLiteral("Cinta €")) + runs.left(4);
    // Starts with the rest of the runs and no option byte, then the 6 extra bytes. Next come a
    // one-character string read as "Ñ" and a three-character string whose text falls in the next
    // record.
    const QByteArray cont2 = runs.mid(4) + QByteArray(6, 'x') + L16(1) + QByteArray(1, '\0') + "\xD1" + L16(3) +
                             QByteArray(1, '\0');
    // Resumes with option byte 0 for the last string's 3 one-byte characters.
    const QByteArray cont3 = QByteArray(1, '\0') + "xyz";
    // The 1904 date base, then two custom formats numbered 164 and 165.
    QByteArray g = Reg(0x0022, L16(1)) + Reg(0x041E, L16(164) + Uni(QStringLiteral("yyyy-mm-dd hh:mm"))) +
                   Reg(0x041E, L16(165) + Uni(QStringLiteral("\"d\"0.00")));
    // One format entry per format number, so format indexes 0 to 4 map to formats 0, 14, 20, 164
    // and 165.
    for (const int formato : {0, 14, 20, 164, 165})
        g += Reg(0x00E0, L16(0) + L16(formato) + QByteArray(16, '\0'));
    g += Reg(0x00FC, sst) + Reg(0x003C, cont1) + Reg(0x003C, cont2) + Reg(0x003C, cont3);
    QByteArray h;
    // Row 1 holds shared strings 0 to 3 in columns A to D.
    for (int i = 0; i < 4; ++i)
        h += Reg(0x00FD, Celda(0, i, 0) + L32(quint32(i)));
    // Inline two-byte text, which lets "ÿ" be stored.
    h += Reg(0x0204, Celda(1, 0, 0) + Uni(QStringLiteral("Año ÿ")));
    h += Reg(0x0203, Celda(2, 0, 1) + Doble(0));                          // fecha, base 1904
    h += Reg(0x027E, Celda(2, 1, 2) + L32(0x3FE00000));                   // 0.5 como hora
    h += Reg(0x0203, Celda(2, 2, 3) + Doble(1.25));                       // formato propio de fecha y hora
    h += Reg(0x027E, Celda(2, 3, 4) + L32(7 << 2 | 2));                   // "d" entre comillas: número
    // Row 4, columns A and B, holds two values with flags in their low 2 bits: 1234 with 3 reads
    // as 12.34, and -5 with 2 reads as -5.
    h += Reg(0x00BD, L16(3) + L16(0) + L16(0) + L32(1234 << 2 | 3) + L16(0) + L32(quint32(-5 * 4) | 2) + L16(1));
    // Row 5 holds true and false in A and C; B, whose value bytes are 07 01, reads as an empty
    // cell.
    h += Reg(0x0205, Celda(4, 0, 0) + QByteArray("\x01\x00", 2)) + Reg(0x0205, Celda(4, 1, 0) + "\x07\x01") +
         Reg(0x0205, Celda(4, 2, 0) + QByteArray(2, '\0'));
    // Trailing bytes of a formula record, after its result.
    const QByteArray resto = L16(0) + L32(0) + L16(0);
    // A formula whose result bytes end in 0xFFFF takes its text from the record that follows.
    h += Reg(0x0006, Celda(5, 0, 0) + QByteArray(6, '\0') + "\xFF\xFF" + resto) +
         Reg(0x0207, Uni(QStringLiteral("Lote ÑANDÚ")));
    // A formula with a stored number, read as "6".
    h += Reg(0x0006, Celda(5, 1, 0) + Doble(6) + resto);
    // A chart section inside the sheet; its cell at J10 must not change the used range.
    h += Bof(0x0600, 0x20) + Reg(0x00FD, Celda(9, 9, 0) + L32(0)) + Reg(0x000A, {}); // gráfico: no cuenta
    // The book is assembled as version 0x0600 in a stream named "Workbook".
    const LibroCalculo l = LibroCalculo::deBytes(Ole(Libro(0x0600, g, {}, h), QStringLiteral("Workbook")));
    EsperaCeldas(l, {{QStringLiteral("Martillo de uña"), QStringLiteral("Cinta €"), QStringLiteral("Ñ"), QStringLiteral("xyz")},
                     {QStringLiteral("Año ÿ")},
                     {QStringLiteral("01/01/1904"), QStringLiteral("12:00:00"), QStringLiteral("02/01/1904 06:00:00"),
                      QStringLiteral("7")},
                     {QStringLiteral("12.34"), QStringLiteral("-5")},
                     {QStringLiteral("VERDADERO"), QString(), QStringLiteral("FALSO")},
                     {QStringLiteral("Lote ÑANDÚ"), QStringLiteral("6")}});
    // Four columns, because the chart's cell does not count.
    EXPECT_EQ(l.ultimaColumna(), 4);
}

// Excel 95: flujo "Book", textos de 8 bits en la página de códigos, la primera hoja de trabajo
// (no el gráfico que va antes)
TEST(LibroCalculo, XlsDeExcel95)
{
    // Code page 1252, one custom date format with a one-byte length, and two format entries so
    // that index 1 takes format 164.
    const QByteArray g = Reg(0x0042, L16(1252)) + Reg(0x041E, L16(164) + "\x08" + "dd/mm/yy") +
                         Reg(0x00E0, L16(0) + L16(0) + QByteArray(12, '\0')) +
                         Reg(0x00E0, L16(0) + L16(164) + QByteArray(12, '\0'));
    // An entry with type byte 2 and position 0 placed before the worksheet's entry; the reader
    // must skip it and open the sheet that Libro adds.
    const QByteArray grafico = Reg(0x0085, L32(0) + QByteArray(1, '\0') + QByteArray(1, '\2') + "\x07Grafico");
    // Eight one-byte characters with no option byte, read through the code page as "Ñandú 5€". The
    // value 45662 in integer form with format index 1 reads as a date. The formula's text record
    // has a 16-bit length and no option byte.
    const QByteArray h = Reg(0x0204, Celda(0, 0, 0) + L16(8) + "\xD1" "and\xFA 5\x80") +
                         Reg(0x0203, Celda(0, 1, 0) + Doble(2.5)) + Reg(0x027E, Celda(0, 2, 1) + L32(45662 << 2 | 2)) +
                         Reg(0x0205, Celda(0, 3, 0) + QByteArray(2, '\0')) +
                         Reg(0x0006, Celda(1, 0, 0) + QByteArray(6, '\0') + "\xFF\xFF" + L16(0) + L32(0) + L16(0)) +
                         Reg(0x0207, L16(4) + "Caf\xE9");
    // Version 0x0500 in a stream named "Book".
    const LibroCalculo l = LibroCalculo::deBytes(Ole(Libro(0x0500, g, grafico, h), QStringLiteral("Book")));
    EsperaCeldas(l, {{QStringLiteral("Ñandú 5€"), QStringLiteral("2.5"), QStringLiteral("05/01/2025"), QStringLiteral("FALSO")},
                     {QStringLiteral("Café")}});
}

// .xls hostiles hechos del libro real: cada uno da ErrorLibro con un mensaje que dice qué pasa
TEST(LibroCalculo, XlsHostilesDanUnMensaje)
{
    const QByteArray xls = Bytes(Datos("libro.xls"));
    const std::vector<RegistroXls> regs = Registros(xls);
    ASSERT_FALSE(regs.empty());
    // Position of the workbook's opening record, from which sheet positions are counted.
    const qsizetype inicio = regs.front().pos;
    // The shared-string table, the first sheet entry and the sixth record of type 0x00FD.
    const qsizetype sst = Busca(regs, 0x00FC), hoja = Busca(regs, 0x0085), texto = Busca(regs, 0x00FD, 5);
    // Copies the real file and overwrites some of its bytes, keeping its length.
    auto cambia = [&xls](qsizetype pos, const QByteArray &nuevos) {
        QByteArray b = xls;
        return b.replace(pos, nuevos.size(), nuevos);
    };
    // Todo lo que sigue a la tabla de textos, hasta el final del flujo, como CONTINUE
    QByteArray sinFin = cambia(sst + 12, L16(0xFFFF));
    // The first string's length becomes 0xFFFF and every later record is retyped as CONTINUE, so
    // reading that string reaches the end of the stream still short of characters.
    for (const RegistroXls &r : regs)
        if (r.pos > sst)
            sinFin.replace(r.pos, 2, L16(0x003C));
    // The stream's directory entry starts with its UTF-16 name; +0x78 below is the size field that
    // Ole also fills.
    const qsizetype dir = xls.indexOf(Utf16(QStringLiteral("Workbook")));
    // sst + 8 is the unique count after the 4-byte header and the total count, and sst + 12 is the
    // first string's length. hoja + 4 is the stream position in the sheet entry, and inicio + 4 is
    // the version in the opening record. The +2 on the second closing record is its length field.
    const struct
    {
        const char *nombre;
        QByteArray bytes;
        const char *mensaje;
    } casos[] = {
        {"tabla de textos cortada", cambia(sst + 8, L32(15)), "textos compartidos está incompleta"},
        {"texto más largo que la tabla", cambia(sst + 12, L16(0xFFFF)), "textos compartidos está incompleta"},
        {"texto más largo que su registro", cambia(texto, L16(0x0204)), "texto se sale de su registro"},
        {"CONTINUE hasta el final del flujo", sinFin, "textos compartidos está incompleta"},
        {"columna enorme", cambia(Busca(regs, 0x00FD) + 6, L16(0xFFFF)), "columna 16384"},
        {"hoja fuera del flujo", cambia(hoja + 4, L32(0x7FFFFFF0)), "fuera del libro de trabajo"},
        {"hoja a media parte global", cambia(hoja + 4, L32(quint32(sst + 10 - inicio))), "no está donde"},
        {"registro más largo que el flujo", cambia(Busca(regs, 0x000A, 1) + 2, L16(0xFFFF)), "se sale del libro"},
        {"flujo más largo que el archivo", cambia(dir + 0x78, L32(60000)), "incompleto"},
        {"versión anterior a Excel 95", cambia(inicio + 4, L16(0x0400)), "versión de Excel"},
        {"cifrado", cambia(regs[1].pos, L16(0x002F)), "contraseña"},
    };
    for (const auto &c : casos) {
        const QString e = ErrorDe(c.bytes);
        EXPECT_TRUE(e.contains(QString::fromUtf8(c.mensaje))) << c.nombre << ": " << qPrintable(e);
    }
}

TEST(LibroCalculo, LimitesConMensajeQueLosNombra)
{
    // The limits use designated initializers; fields left out keep their defaults.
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
    // Each limit is tried on both the real .xlsx and the real .xls.
    for (const char *archivo : {"libro.xlsx", "libro.xls"}) {
        const QByteArray bytes = Bytes(Datos(archivo));
        for (const auto &c : casos) {
            // Skips the unpacked-part limit for files that start with the compound-file signature,
            // detected by that limit differing from its default.
            if (c.limites.bytesParte != LimitesLibro{}.bytesParte && bytes.startsWith("\xD0\xCF"))
                continue; // un .xls no tiene partes comprimidas
            const QString e = ErrorDe(bytes, c.limites);
            EXPECT_TRUE(e.contains(QString::fromUtf8(c.mensaje))) << archivo << " " << c.nombre << ": " << qPrintable(e);
        }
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
        // The message quotes only the file name, not its folder.
        EXPECT_TRUE(e.texto().startsWith(QStringLiteral("No se pudo abrir el archivo \"libro.xlsx\""))) << qPrintable(e.texto());
    }
}

} // namespace
