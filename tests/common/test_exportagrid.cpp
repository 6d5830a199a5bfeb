/*
 * Tests the export of a model or a view to an xlsx workbook: cell types, values and number
 * formats, the name the saved file gets, opening the file after saving, and the warning shown on
 * failure. Each test that goes through ExportaGrid first creates GuionArchivos (names queued with
 * agrega), RegistroAperturas and Respondedor. It then checks the save requests, the opened paths
 * and the messages those objects report. The helpers in the anonymous namespace read the written
 * zip with QuaZip and parse sharedStrings, sheet1 and styles with QXmlStreamReader, so every check
 * is made against the file itself.
 */
#include "common/Dialogos.h"
#include "common/Escritorio.h"
#include "common/ExportaGrid.h"
#include "common/Moneda.h"
#include "db/MemTable.h"
#include "db/MemTableModelo.h"

#include "Entorno.h"
#include "ImprimeQt.h"
#include "Respondedor.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QFileDialog>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <quazip/quazipfile.h>

namespace {

// Reads one entry of the zip by its inner path. If the file or the entry cannot be opened it
// returns an empty array, so the XML readers below find no elements and the caller gets no cells
// instead of an error.
QByteArray leeDelZip(const QString &zip, const QString &interno)
{
    QuaZipFile f(zip, interno);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// One parsed cell of the sheet. tipo keeps the raw "t" attribute, or "n" when the attribute is
// absent. estilo is the "s" index into cellXfs, which formatoDeEstilo resolves.
struct Celda
{
    QString tipo; // "n" número, "s" compartido, "inlineStr", "b"
    QString valor;
    QString estilo;
};

// Celdas de la primera hoja, por referencia ("A1"); los textos compartidos ya resueltos
QMap<QString, Celda> leeHoja(const QString &zip)
{
    // Shared strings are collected as one entry per "t" element, in file order, so a cell of type
    // "s" with value "3" maps to the fourth entry.
    QStringList compartidos;
    QXmlStreamReader sx(leeDelZip(zip, QStringLiteral("xl/sharedStrings.xml")));
    while (!sx.atEnd())
        if (sx.readNext() == QXmlStreamReader::StartElement && sx.name() == QLatin1String("t"))
            compartidos << sx.readElementText();

    QMap<QString, Celda> celdas;
    // ref and actual carry state from the start of each "c" element to its end. A cell is stored
    // only when its closing tag is seen, and a later duplicate reference replaces an earlier one.
    QXmlStreamReader x(leeDelZip(zip, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref;
    Celda actual;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            actual = Celda{x.attributes().value(QLatin1String("t")).toString(),
                           {},
                           x.attributes().value(QLatin1String("s")).toString()};
            // The format omits "t" for numbers, so numeric cells compare as "n" in the tests.
            if (actual.tipo.isEmpty())
                actual.tipo = QStringLiteral("n");
        } else if (t == QXmlStreamReader::StartElement &&
                   (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
            // Both "v" and inline "t" values land here. For shared strings the index is swapped
            // for the text, and an index outside the list gives an empty string through
            // QStringList::value.
            actual.valor = x.readElementText();
            if (actual.tipo == QLatin1String("s"))
                actual.valor = compartidos.value(actual.valor.toInt());
        } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("c")) {
            celdas.insert(ref, actual);
        }
    }
    return celdas;
}

// Código de formato numérico del estilo 's' de una celda ("" = General)
QString formatoDeEstilo(const QString &zip, const QString &estilo)
{
    // Built-in format ids have no numFmt entry, so they come back as "id:" plus the id. For
    // example, s="2" whose third xf has numFmtId="164" and numFmt 164 "0.00" returns "0.00". An
    // empty style reads xf 0, and id 0 or a missing xf returns "" for General.
    QMap<QString, QString> codigos; // numFmtId -> formatCode propios
    QStringList formatosCelda;      // numFmtId de cada estilo de cellXfs
    QXmlStreamReader x(leeDelZip(zip, QStringLiteral("xl/styles.xml")));
    bool enCellXfs = false;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("numFmt"))
            codigos.insert(x.attributes().value(QLatin1String("numFmtId")).toString(),
                           x.attributes().value(QLatin1String("formatCode")).toString());
        else if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("cellXfs"))
            enCellXfs = true;
        else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("cellXfs"))
            enCellXfs = false;
        else if (enCellXfs && t == QXmlStreamReader::StartElement && x.name() == QLatin1String("xf"))
            formatosCelda << x.attributes().value(QLatin1String("numFmtId")).toString();
    }
    const QString id = formatosCelda.value(estilo.isEmpty() ? 0 : estilo.toInt());
    if (id == QLatin1String("0") || id.isEmpty())
        return {};
    return codigos.value(id, QStringLiteral("id:") + id);
}

// Any of the three string forms counts as text, so the checks do not depend on which form the
// writer chooses.
bool esTexto(const Celda &c)
{
    return c.tipo == QLatin1String("s") || c.tipo == QLatin1String("inlineStr") || c.tipo == QLatin1String("str");
}

std::unique_ptr<QStandardItemModel> modeloPrecios()
{
    // Three rows of four columns. An invalid QVariant leaves its item without data, so that cell
    // must not appear in the sheet. The key with leading zeros, the XML special characters and the
    // negative qlonglong each exercise one conversion.
    auto m = std::make_unique<QStandardItemModel>(0, 4);
    m->setHorizontalHeaderLabels(
        {QStringLiteral("Clave"), QStringLiteral("Descripción"), QStringLiteral("Precio"), QStringLiteral("Fecha")});
    auto fila = [&m](const QVariant &clave, const QVariant &desc, const QVariant &precio, const QVariant &fecha) {
        QList<QStandardItem *> items;
        for (const QVariant &v : {clave, desc, precio, fecha}) {
            auto *i = new QStandardItem;
            if (v.isValid())
                i->setData(v, Qt::EditRole);
            items << i;
        }
        m->appendRow(items);
    };
    fila(QStringLiteral("0075000123456"), QStringLiteral("Lápiz, amarillo"), 12.5, QDate(2024, 1, 5));
    fila(QStringLiteral("A-2"), QStringLiteral("Ñandú <grande> & \"más\""), 1234, QVariant());
    fila(QStringLiteral("A-3"), QVariant(), qlonglong(-7), QDate(2000, 1, 1));
    return m;
}

} // namespace

TEST(ExportaGrid, EscribeLibroYLoAbre)
{
    // The file is removed first so that the later QFile::exists check proves that this export
    // wrote it.
    const QString carpeta = Entorno::rutaNueva(QStringLiteral("exporta"), QString());
    ASSERT_TRUE(QDir().mkpath(carpeta));
    const QString esperado = carpeta + QStringLiteral("/precios.xlsx");
    QFile::remove(esperado);

    auto modelo = modeloPrecios();
    GuionArchivos archivos;
    // The queued name has no extension. The test expects ".xlsx" to be appended and the result to
    // be both written and opened.
    archivos.agrega(carpeta + QStringLiteral("/precios"));
    RegistroAperturas aperturas;
    Respondedor mensajes;

    ASSERT_TRUE(ExportaGrid(modelo.get(), nullptr));
    EXPECT_EQ(mensajes.cuantos(), 0) << mensajes.textos().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(archivos.solicitudes().size(), 1);
    EXPECT_TRUE(archivos.solicitudes()[0].guardar);
    EXPECT_EQ(archivos.solicitudes()[0].titulo, QStringLiteral("Guardar"));
    EXPECT_EQ(archivos.solicitudes()[0].filtro, QStringLiteral("Archivos de excel (*.xlsx)"));
    EXPECT_EQ(aperturas.rutas(), QStringList{esperado});
    ASSERT_TRUE(QFile::exists(esperado));

    const auto celdas = leeHoja(esperado);
    struct Esperada
    {
        const char *ref;
        bool texto;
        const char *valor;
    };
    // Row 1 holds the headers and the data starts in row 2. Dates are serial days counted from
    // 1899-12-30, so 2024-01-05 is 45296 and 2000-01-01 is 36526, stored as numbers, not text.
    const Esperada tabla[] = {
        {"A1", true, "Clave"},           {"B1", true, "Descripción"},
        {"C1", true, "Precio"},          {"D1", true, "Fecha"},
        {"A2", true, "0075000123456"}, // la clave sigue siendo texto: sin perder ceros
        {"B2", true, "Lápiz, amarillo"}, {"C2", false, "12.5"},
        {"D2", false, "45296"},          {"B3", true, "Ñandú <grande> & \"más\""},
        {"C3", false, "1234"},           {"C4", false, "-7"},
        {"D4", false, "36526"},
    };
    for (const auto &e : tabla) {
        const QString ref = QString::fromLatin1(e.ref);
        ASSERT_TRUE(celdas.contains(ref)) << e.ref;
        EXPECT_EQ(esTexto(celdas[ref]), e.texto) << e.ref << " tipo " << celdas[ref].tipo.toStdString();
        EXPECT_EQ(celdas[ref].valor, QString::fromUtf8(e.valor)) << e.ref;
    }
    // The invalid date in row 3 and the invalid description in row 4 produce no cell, and no row
    // follows the model's last one.
    EXPECT_FALSE(celdas.contains(QStringLiteral("D3"))); // vacía
    EXPECT_FALSE(celdas.contains(QStringLiteral("B4")));
    EXPECT_FALSE(celdas.contains(QStringLiteral("A5")));
    // A date is written as a plain number, so only its style tells a reader that it is a date.
    EXPECT_FALSE(celdas[QStringLiteral("D2")].estilo.isEmpty()); // fecha con formato
}

TEST(ExportaGrid, TablaGrandeCompleta)
{
    // With 30000 rows plus the header row, the sheet must hold (30000 + 1) * 3 = 90003 cells. The
    // model sets no header labels, yet the header row still counts.
    const int filas = 30000;
    QStandardItemModel modelo(filas, 3);
    for (int f = 0; f < filas; ++f) {
        modelo.setData(modelo.index(f, 0), QStringLiteral("ART-%1").arg(f));
        modelo.setData(modelo.index(f, 1), f * 1.5);
        modelo.setData(modelo.index(f, 2), f % 2 == 0);
    }
    const QString ruta = Entorno::rutaNueva(QStringLiteral("grande"), QStringLiteral(".xlsx"));
    // EscribeLibroXlsx writes without any dialog and returns an empty string on success.
    ASSERT_EQ(EscribeLibroXlsx(modelo, ruta), QString());
    const auto celdas = leeHoja(ruta);
    EXPECT_EQ(celdas.size(), (filas + 1) * 3);
    const QString ultima = QString::number(filas + 1);
    // The last data row is 30001 and holds f = 29999: "ART-29999", 29999 * 1.5 = 44998.5, and a
    // boolean cell of type "b".
    EXPECT_EQ(celdas.value(QStringLiteral("A") + ultima).valor, QStringLiteral("ART-%1").arg(filas - 1));
    EXPECT_EQ(celdas.value(QStringLiteral("B") + ultima).valor, QString::number((filas - 1) * 1.5));
    EXPECT_EQ(celdas.value(QStringLiteral("C") + ultima).tipo, QStringLiteral("b"));
    // Row 0 has 0 % 2 == 0, so true is written as "1".
    EXPECT_EQ(celdas.value(QStringLiteral("C2")).valor, QStringLiteral("1"));
}

TEST(ExportaGrid, NombreElegidoSiempreTerminaEnXlsx)
{
    struct Caso
    {
        const char *elegido;
        const char *final;
    };
    // A trailing ".xls" in any case is replaced, other extensions such as ".xlsb" are kept with
    // ".xlsx" added, and a ".xls" inside a folder name or followed by more text is not treated as
    // an extension.
    const Caso casos[] = {
        {"/d/precios", "/d/precios.xlsx"},
        {"/d/precios.xls", "/d/precios.xlsx"},
        {"/d/precios.xlsx", "/d/precios.xlsx"},
        {"/d/precios.XLS", "/d/precios.xlsx"},
        {"/d/a.xls.xlsx", "/d/a.xls.xlsx"}, // sólo la extensión final
        {"/d/mis.xls/lista", "/d/mis.xls/lista.xlsx"},
        {"/d/precios.xls copia", "/d/precios.xls copia.xlsx"},
        {"/d/b.xlsb", "/d/b.xlsb.xlsx"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(NombreLibroXlsx(QString::fromUtf8(c.elegido)), QString::fromUtf8(c.final)) << c.elegido;
}

TEST(ExportaGrid, SobreescribeYRespetaLaExtension)
{
    const QString carpeta = Entorno::rutaNueva(QStringLiteral("exporta"), QString());
    ASSERT_TRUE(QDir().mkpath(carpeta));
    const QString destino = carpeta + QStringLiteral("/lista.xlsx");
    {
        // A non-workbook file is placed at the final path, so the test can show that the export
        // replaces it.
        QFile viejo(destino);
        ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
        viejo.write("no es un libro");
    }
    auto modelo = modeloPrecios();
    GuionArchivos archivos;
    archivos.agrega(carpeta + QStringLiteral("/lista.xls"));
    RegistroAperturas aperturas;
    Respondedor mensajes;
    ASSERT_TRUE(ExportaGrid(modelo.get(), nullptr));
    EXPECT_EQ(aperturas.rutas(), QStringList{destino});
    EXPECT_EQ(leeHoja(destino).value(QStringLiteral("A1")).valor, QStringLiteral("Clave"));
    // The chosen ".xls" name only decides the final path and is never created.
    EXPECT_FALSE(QFile::exists(carpeta + QStringLiteral("/lista.xls")));
}

TEST(ExportaGrid, FallaConAvisoYSinAbrir)
{
    const QString base = Entorno::rutaNueva(QStringLiteral("falla"), QString());
    // A folder with the workbook's name makes the destination impossible to open as a file.
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/precios.xlsx"))); // una carpeta con el nombre del libro
    struct Caso
    {
        const char *elegido;
        const char *destino;
    };
    // The first case fails because the parent folders do not exist, the second because the
    // destination is that folder.
    const Caso casos[] = {{"/noexiste/sub/precios", "/noexiste/sub/precios.xlsx"}, // carpeta inexistente
                          {"/precios", "/precios.xlsx"}};                          // el destino es una carpeta
    for (const Caso &c : casos) {
        auto modelo = modeloPrecios();
        GuionArchivos archivos;
        archivos.agrega(base + QString::fromUtf8(c.elegido));
        RegistroAperturas aperturas;
        Respondedor mensajes;

        EXPECT_FALSE(ExportaGrid(modelo.get(), nullptr)) << c.elegido;
        EXPECT_TRUE(aperturas.rutas().isEmpty()) << c.elegido;
        ASSERT_EQ(mensajes.cuantos(), 1) << c.elegido;
        const QString prefijo = QStringLiteral(
            "No fue posible crear el documento, verifique que no esté abierto y que tenga permisos de escritura\r\r");
        const QString texto = mensajes.ultimo().texto;
        EXPECT_TRUE(texto.startsWith(prefijo)) << texto.toStdString();
        // Con el texto del error y su causa en el sistema
        QFile destino(base + QString::fromUtf8(c.destino));
        // Opening the same path here produces the system error text that the warning must end
        // with.
        EXPECT_FALSE(destino.open(QIODevice::ReadWrite));
        EXPECT_TRUE(texto.endsWith(QStringLiteral("\r") + destino.errorString())) << texto.toStdString();
        // The warning must hold more than the prefix, the separator and the system text, so some
        // detail of the failure has to sit between them.
        EXPECT_GT(texto.size(), prefijo.size() + destino.errorString().size() + 1);
        EXPECT_EQ(mensajes.ultimo().titulo, QStringLiteral("Aviso del sistema"));
        EXPECT_EQ(mensajes.ultimo().flags, 16);
    }
    // The failed export left the blocking folder as it was.
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/precios.xlsx")).isDir());
}

TEST(ExportaGrid, CancelarNoHaceNada)
{
    auto modelo = modeloPrecios();
    // With nothing queued, the file request returns no name, which ExportaGrid treats as a cancel.
    GuionArchivos archivos; // sin nombres: cancela
    RegistroAperturas aperturas;
    Respondedor mensajes;
    EXPECT_FALSE(ExportaGrid(modelo.get(), nullptr));
    // The save request is still made once, but nothing is written, opened or reported.
    EXPECT_EQ(archivos.solicitudes().size(), 1);
    EXPECT_TRUE(aperturas.rutas().isEmpty());
    EXPECT_EQ(mensajes.cuantos(), 0);
}

TEST(ExportaGrid, VistaConColumnasMovidasOcultasEImportes)
{
    // The field types give each column its conversion: Moneda gives a number with two decimals,
    // Real takes its format from the display function, Booleano gives "b" cells, and Texto gives
    // strings even when the text looks numeric.
    MemTable tabla(QStringLiteral("mArt"));
    tabla.agregaCampo(QStringLiteral("Clave"), TipoCampo::Texto, 20);
    tabla.agregaCampo(QStringLiteral("Precio"), TipoCampo::Moneda);
    tabla.agregaCampo(QStringLiteral("Existencia"), TipoCampo::Real);
    tabla.agregaCampo(QStringLiteral("Interno"), TipoCampo::Texto, 10);
    tabla.agregaCampo(QStringLiteral("Imprimir"), TipoCampo::Booleano);
    tabla.abre();
    struct Fila
    {
        const char *clave, *precio;
        double existencia;
        bool imprimir;
    };
    // "0.005" survives because Moneda keeps four decimals, while the exported format still shows
    // two.
    const Fila filas[] = {{"7501", "1234.5", 3.25, true}, {"7502", "0.005", -2, false}};
    for (const Fila &f : filas) {
        tabla.agrega();
        tabla.asigna(QStringLiteral("Clave"), QString::fromUtf8(f.clave));
        tabla.asigna(QStringLiteral("Precio"), QVariant::fromValue(Moneda::deTexto(QString::fromUtf8(f.precio))));
        tabla.asigna(QStringLiteral("Existencia"), f.existencia);
        tabla.asigna(QStringLiteral("Interno"), QStringLiteral("oculto"));
        tabla.asigna(QStringLiteral("Imprimir"), f.imprimir);
        tabla.graba();
    }
    MemTableModelo modelo(&tabla);
    // The display function for Existencia shows three decimals, which the exported format is
    // expected to follow as "0.000" while the stored value stays 3.25.
    modelo.ponColumnas({{QStringLiteral("Clave"), QStringLiteral("Clave"), false, {}},
                        {QStringLiteral("Precio"), QStringLiteral("Precio"), false, {}},
                        {QStringLiteral("Existencia"), QStringLiteral("Existencia"), false,
                         [](const QVariant &v) { return QStringLiteral("%1").arg(v.toDouble(), 0, 'f', 3); }},
                        {QStringLiteral("Interno"), QStringLiteral("Interno"), false, {}},
                        {QStringLiteral("Imprimir"), QStringLiteral("Imprimir"), false, {}}});
    QTableView vista;
    vista.setModel(&modelo);
    // The hidden column and the moved section check that the export follows the view's visual
    // order and skips hidden columns, not the model's order.
    vista.setColumnHidden(3, true);
    vista.horizontalHeader()->moveSection(1, 0); // Precio primero

    const QString carpeta = Entorno::rutaNueva(QStringLiteral("vista"), QString());
    ASSERT_TRUE(QDir().mkpath(carpeta));
    GuionArchivos archivos;
    archivos.agrega(carpeta + QStringLiteral("/lista"));
    RegistroAperturas aperturas;
    Respondedor mensajes;
    ASSERT_TRUE(ExportaGrid(&vista));
    const QString ruta = carpeta + QStringLiteral("/lista.xlsx");
    ASSERT_EQ(aperturas.rutas(), QStringList{ruta});

    const auto celdas = leeHoja(ruta);
    struct Esperada
    {
        const char *ref;
        const char *tipo; // "s" texto, "n" número, "b" sí/no
        const char *valor;
        const char *formato;
    };
    // Columns shift left once the hidden column is dropped: A is Precio, B is Clave, C is
    // Existencia and D is Imprimir.
    const Esperada tabla2[] = {
        {"A1", "s", "Precio", ""},    {"B1", "s", "Clave", ""},      {"C1", "s", "Existencia", ""},
        {"D1", "s", "Imprimir", ""},  {"A2", "n", "1234.5", "0.00"}, {"B2", "s", "7501", ""},
        {"C2", "n", "3.25", "0.000"}, {"D2", "b", "1", ""},          {"A3", "n", "0.005", "0.00"},
        {"C3", "n", "-2", "0.000"},   {"D3", "b", "0", ""},
    };
    for (const auto &e : tabla2) {
        const QString ref = QString::fromLatin1(e.ref);
        ASSERT_TRUE(celdas.contains(ref)) << e.ref;
        // All string forms are folded into "s", so the table can state one type per cell.
        const QString tipo = esTexto(celdas[ref]) ? QStringLiteral("s") : celdas[ref].tipo;
        EXPECT_EQ(tipo, QString::fromLatin1(e.tipo)) << e.ref;
        EXPECT_EQ(celdas[ref].valor, QString::fromUtf8(e.valor)) << e.ref;
        if (tipo == QLatin1String("n")) {
            EXPECT_EQ(formatoDeEstilo(ruta, celdas[ref].estilo), QString::fromLatin1(e.formato)) << e.ref;
        }
    }
    EXPECT_FALSE(celdas.contains(QStringLiteral("E1"))); // la oculta no sale
}

TEST(ExportaGrid, FormatoDeLoMostradoEImporteSinFormato)
{
    // Lo mostrado da el formato sólo cuando es el mismo número
    class Modelo : public QStandardItemModel
    {
    public:
        using QStandardItemModel::QStandardItemModel;
        // Only column 0 gets a display text, taken by row index. Row 4 is past the list, so its
        // text is empty.
        QVariant data(const QModelIndex &i, int rol) const override
        {
            if (rol == Qt::DisplayRole && i.column() == 0)
                return QStringList{QStringLiteral("$1,234.50"), QStringLiteral("12%"), QStringLiteral("99.00"),
                                   QStringLiteral("1,000")}
                    .value(i.row());
            return QStandardItemModel::data(i, rol);
        }
    };
    Modelo modelo(5, 2);
    const double valores[] = {1234.5, 0.12, 12.0, 1000.0};
    for (int f = 0; f < 4; ++f)
        modelo.setData(modelo.index(f, 0), valores[f], Qt::EditRole);
    modelo.setData(modelo.index(0, 1), QVariant::fromValue(Moneda::deTexto(QStringLiteral("1234567.891"))),
                   Qt::EditRole);
    const QString ruta = Entorno::rutaNueva(QStringLiteral("formatos"), QStringLiteral(".xlsx"));
    ASSERT_EQ(EscribeLibroXlsx(modelo, ruta), QString());
    const auto celdas = leeHoja(ruta);
    struct Esperada
    {
        const char *ref, *valor, *formato;
    };
    // A display text becomes the cell format only when reading it back gives the cell's own
    // number. "$1,234.50" reads as 1234.5 and "1,000" as 1000, but "12%" is not 0.12 and "99.00"
    // is not 12, so those stay General. The Moneda in B2 has no display text and still gets
    // "#,##0.00".
    const Esperada casos[] = {{"A2", "1234.5", "\"$\"#,##0.00"},
                              {"A3", "0.12", ""}, // "12%" no es el número
                              {"A4", "12", ""},   // "99.00" no es el número
                              {"A5", "1000", "#,##0"},
                              {"B2", "1234567.8909999999", "#,##0.00"}};
    for (const auto &e : casos) {
        const QString ref = QString::fromLatin1(e.ref);
        ASSERT_TRUE(celdas.contains(ref)) << e.ref;
        EXPECT_EQ(celdas[ref].tipo, QStringLiteral("n")) << e.ref;
        // The value is compared with a tolerance because 1234567.891 is written as the nearest
        // double, "1234567.8909999999".
        EXPECT_NEAR(celdas[ref].valor.toDouble(), QString::fromLatin1(e.valor).toDouble(), 1e-9) << e.ref;
        EXPECT_EQ(formatoDeEstilo(ruta, celdas[ref].estilo), QString::fromLatin1(e.formato)) << e.ref;
    }
}

TEST(ExportaGrid, ArbolConGruposExpandidos)
{
    QStandardItemModel modelo;
    modelo.setHorizontalHeaderLabels({QStringLiteral("Nombre"), QStringLiteral("Nota")});
    // A group row with two children and a top-level row. The view is never expanded, yet the
    // children must be exported right after their parent.
    auto *grupo = new QStandardItem(QStringLiteral("Papelería"));
    grupo->appendRow({new QStandardItem(QStringLiteral("Lápiz")), new QStandardItem(QStringLiteral("x"))});
    grupo->appendRow({new QStandardItem(QStringLiteral("Goma")), new QStandardItem(QStringLiteral("y"))});
    modelo.appendRow({grupo, new QStandardItem(QStringLiteral("g"))});
    modelo.appendRow({new QStandardItem(QStringLiteral("Martillo")), new QStandardItem(QStringLiteral("z"))});
    QTreeView vista; // plegada: se exporta todo igual
    vista.setModel(&modelo);
    vista.setColumnHidden(1, true);

    const QString carpeta = Entorno::rutaNueva(QStringLiteral("arbol"), QString());
    ASSERT_TRUE(QDir().mkpath(carpeta));
    GuionArchivos archivos;
    archivos.agrega(carpeta + QStringLiteral("/grupos.xls"));
    RegistroAperturas aperturas;
    Respondedor mensajes;
    ASSERT_TRUE(ExportaGrid(&vista));
    const auto celdas = leeHoja(carpeta + QStringLiteral("/grupos.xlsx"));
    QStringList columnaA;
    for (int f = 1; f <= 5; ++f)
        columnaA << celdas.value(QStringLiteral("A%1").arg(f)).valor;
    EXPECT_EQ(columnaA, (QStringList{QStringLiteral("Nombre"), QStringLiteral("Papelería"), QStringLiteral("Lápiz"),
                                     QStringLiteral("Goma"), QStringLiteral("Martillo")}));
    // Column 1 is hidden, so no cell is written in column B at all. The five cells are the header,
    // the group, its two children and Martillo.
    EXPECT_FALSE(celdas.contains(QStringLiteral("B1")));
    EXPECT_EQ(celdas.size(), 5);
}

TEST(ExportaGrid, DialogoRealDeGuardar)
{
    // Sin guion de archivos: el QFileDialog real llega al ejecutor de diálogos
    const QString carpeta = Entorno::rutaNueva(QStringLiteral("dialogo"), QString());
    ASSERT_TRUE(QDir().mkpath(carpeta));
    auto modelo = modeloPrecios();
    GuionDialogos guion;
    QString titulo, sufijo;
    QStringList filtros;
    bool guardar = false, confirma = false;
    // This script receives the real QFileDialog that ExportaGrid builds. It records the dialog's
    // settings, then picks the folder and a name without extension, and accepts.
    guion.agrega(std::function<int(QFileDialog &)>([&](QFileDialog &d) {
        titulo = d.windowTitle();
        sufijo = d.defaultSuffix();
        filtros = d.nameFilters();
        guardar = d.acceptMode() == QFileDialog::AcceptSave;
        confirma = !d.testOption(QFileDialog::DontConfirmOverwrite);
        d.setDirectory(carpeta);
        d.selectFile(QStringLiteral("precios"));
        return int(QDialog::Accepted);
    }));
    RegistroAperturas aperturas;
    Respondedor mensajes;
    ASSERT_TRUE(ExportaGrid(modelo.get(), nullptr));
    EXPECT_TRUE(guion.errores().isEmpty()) << guion.errores().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(titulo, QStringLiteral("Guardar"));
    EXPECT_EQ(sufijo, QStringLiteral("xlsx"));
    EXPECT_EQ(filtros, QStringList{QStringLiteral("Archivos de excel (*.xlsx)")});
    EXPECT_TRUE(guardar);
    // Overwrite confirmation counts as on when the DontConfirmOverwrite option is not set.
    EXPECT_TRUE(confirma);
    const QString esperado = carpeta + QStringLiteral("/precios.xlsx");
    EXPECT_EQ(aperturas.rutas(), QStringList{esperado});
    EXPECT_EQ(leeHoja(esperado).value(QStringLiteral("B2")).valor, QStringLiteral("Lápiz, amarillo"));
    EXPECT_EQ(mensajes.cuantos(), 0);
}
