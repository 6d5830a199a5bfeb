// Ajustes de listas de precios (TfListas_config) e importación de costos de un libro (TfImpExcelCP)
#include "AplicaPrueba.h"
#include "Respondedor.h"

#include "common/Dialogos.h"
#include "db/MemTable.h"
#include "db/MemTableModelo.h"
#include "db/datos.h"
#include "platform/LibroCalculo.h"
#include "platform/Portapapeles.h"
#include "prices/DocumentoPrecios.h"
#include "prices/ImpExcelCP.h"
#include "prices/Listas_config.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

using namespace AplicaPrueba;

namespace {

// One ErpCambios is created per suite and shared by its tests; SetUp puts the lists and settings
// that the tests change back into a known state.
class ListasImporta : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_e = new ErpCambios(40); }
    static void TearDownTestSuite()
    {
        delete s_e;
        s_e = nullptr;
    }
    void SetUp() override
    {
        // If the shared setup failed to open a session, every test stops here with the setup's
        // error text.
        ASSERT_TRUE(s_e->sesion) << s_e->error.toStdString();
        // Lista is stored at position 0 (25 %, rising) and Mayoreo at position 1 (10 %, falling).
        ponListas({{e().listas[0], "Lista", "25", "S"}, {e().listas[1], "Mayoreo", "10", "N"}});
        for (const char *k : {"UsarMarckup", "AumentarMarckup", "ActualizarMarckup"})
            s().registro().escribe(S("Etiquetas"), S(k), S("N"));
        s().registro().escribe(S("Etiquetas"), S("DescArtsCostoCero"), S("S"));
        for (const char *k : {"ImpExcelClaveStrCP", "ImpExcelNombreStrE", "ImpExcelCostoStrCP", "ImpExcelRenglonCP",
                              "ImpExcelPrefijo"})
            s().registro().escribe(S("Etiquetas"), S(k), QString());
    }
    ErpCambios &e() { return *s_e; }
    Sesion &s() { return *s_e->sesion; }

    struct Lista
    {
        qint64 id;
        const char *nombre, *ut, *inc;
    };
    // Replaces every configured list. Positions follow the order of the vector, counting from 0.
    void ponListas(const std::vector<Lista> &ls)
    {
        e().ejecuta(S("DELETE FROM tlv_cmp_precios"));
        int pos = 0;
        for (const Lista &l : ls)
            e().ejecuta(S("INSERT INTO tlv_cmp_precios (precio_empresa_id, nombre, ut_sugerida, posicion, inc)"
                          " VALUES (:l, :n, :u, :p, :i)"),
                        {{S("l"), l.id}, {S("n"), S(l.nombre)}, {S("u"), S(l.ut)}, {S("p"), pos++}, {S("i"), S(l.inc)}});
    }
    QStringList listasGuardadas()
    {
        QStringList r;
        for (const auto &f : e().filas(S("SELECT precio_empresa_id, nombre, ut_sugerida, posicion, inc"
                                         " FROM tlv_cmp_precios ORDER BY posicion")))
            r << S("%1|%2|%3|%4|%5")
                     .arg(f[0].toLongLong())
                     .arg(f[1].toString())
                     .arg(f[2].toDouble())
                     .arg(f[3].toLongLong())
                     .arg(f[4].toString());
        return r;
    }
    static inline ErpCambios *s_e = nullptr;
};

TEST_F(ListasImporta, GuardarListasYGuardadoFallidoDejaLaVentanaAbierta)
{
    // The Respondedor records the message boxes shown during the test and supplies their answers.
    Respondedor r;
    const QStringList antes = listasGuardadas();
    TfListas_config w(s());
    w.show();
    // The window works on the session's shared mCmpPrecios table, which is why the test can add
    // rows to it directly.
    MemTable &t = s().datos().mCmpPrecios;
    ASSERT_EQ(t.cantidad(), 2);
    // The grid's first row is named from precios_empresa for the Mayoreo list id, although Mayoreo
    // is stored at position 1.
    EXPECT_EQ(w.grid()->model()->index(0, 0).data().toString(),
              e().filas(S("SELECT nombre FROM precios_empresa WHERE precio_empresa_id = :l"), {{S("l"), e().listas[1]}})[0][0]
                  .toString()); // por margen sugerido: Mayoreo (10) primero
    // Sin modo de edición no se escribe nada y la ventana cierra
    w.bEdit()->click();
    ASSERT_TRUE(w.enEdicion());
    auto *m = w.grid()->model();
    // La misma lista dos veces: la base lo rechaza, nada cambia y la ventana sigue abierta
    ASSERT_TRUE(m->setData(m->index(1, 0), e().listas[1]));
    w.bSaveClose()->click();
    // The save fails with an error box, the window stays open, CambioP stays false and the stored
    // lists are unchanged.
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("Error al guardar los precios: \r\r"))) << r.ultimo().texto.toStdString();
    EXPECT_EQ(r.ultimo().titulo, S("Error"));
    EXPECT_EQ(r.ultimo().flags, MsjError);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.CambioP);
    EXPECT_EQ(listasGuardadas(), antes);

    // Corregido, con un renglón sin nombre en medio: POSICION cuenta todos los renglones
    ASSERT_TRUE(m->setData(m->index(1, 0), e().listas[0]));
    // A row with no data is added between the fixed rows and the new one; it is not saved, but it
    // still uses up position 2.
    t.agrega();
    t.graba();
    t.agrega();
    t.asigna(S("precio_empresa_id"), e().listas[2]);
    t.asigna(S("nombre"), S("Distribuidor"));
    t.asigna(S("ut_sugerida"), 5.5);
    t.asigna(S("Inc"), true);
    t.graba();
    r.limpia();
    w.bSaveClose()->click();
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join('|').toStdString();
    EXPECT_TRUE(w.CambioP);
    EXPECT_FALSE(w.isVisible());
    // The saved positions are 0, 1 and 3: only three lists are stored, and the gap at 2 belongs to
    // the unnamed row.
    EXPECT_EQ(listasGuardadas(), (QStringList{S("%1|Mayoreo|10|0|N").arg(e().listas[1]),
                                              S("%1|Lista|25|1|S").arg(e().listas[0]),
                                              S("%1|Distribuidor|5.5|3|S").arg(e().listas[2])}));
}

TEST_F(ListasImporta, ListasDeUnDocumentoAplicadoSonDeSoloLectura)
{
    Respondedor r;
    const QStringList antes = listasGuardadas();
    TfListas_config w(s());
    // Set before showing the window; editing is then refused with a message and cells stay
    // read-only.
    w.aplicada = true;
    w.show();
    w.bEdit()->click();
    EXPECT_EQ(r.textos(), QStringList{S("El documento no puede ser modificado, el documento está en estatus aplicado o "
                                        "cancelado.")});
    EXPECT_FALSE(w.enEdicion());
    EXPECT_FALSE(w.grid()->model()->flags(w.grid()->model()->index(0, 1)) & Qt::ItemIsEditable);
    // Save-and-close only closes the window: CambioP stays false and the lists are unchanged.
    w.bSaveClose()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.CambioP);
    EXPECT_EQ(listasGuardadas(), antes);
}

TEST_F(ListasImporta, CostoEscritoEnLaCelda)
{
    struct Caso
    {
        const char *texto;
        bool ok;
        const char *valor;
    };
    // A comma followed by one or two digits is a decimal point, and a comma followed by three
    // digits separates thousands (1,250 → 1250). Spaces and a dollar sign are ignored and a minus
    // sign is kept. Empty text, letters, more than one separator of the same kind, and exponents
    // are rejected.
    const Caso casos[] = {
        {"12.5", true, "12.5"},    {"12,50", true, "12.5"},     {"12,5", true, "12.5"},   {"1,250", true, "1250"},
        {"1,250.75", true, "1250.75"}, {"$ 8", true, "8"},      {" 7.25 ", true, "7.25"}, {"-3", true, "-3"},
        {"", false, "0"},          {"abc", false, "0"},         {"12,5,0", false, "0"},   {"1,25,0", false, "0"},
        {"12.5.1", false, "0"},    {"1e3", false, "0"},
    };
    for (const Caso &c : casos) {
        bool ok = true;
        const Moneda m = CostoDeTexto(S(c.texto), &ok);
        EXPECT_EQ(ok, c.ok) << c.texto;
        // On a rejected text only the flag is checked; the value returned with it is not compared.
        if (c.ok) {
            EXPECT_EQ(m, M(c.valor)) << c.texto;
        }
    }
}

TEST_F(ListasImporta, ColumnasDelDialogoSeValidan)
{
    struct Caso
    {
        const char *clave, *nombre, *precio, *mensaje;
    };
    // Column fields take letters within the sheet's range. Key and cost must name different
    // columns (" B" counts as B, so surrounding spaces are ignored). The name column may repeat
    // another column or be left empty.
    const Caso casos[] = {
        {"1", "B", "C", "El nombre de la columna para la clave no es válido"},
        {"", "B", "C", "El nombre de la columna para la clave no es válido"},
        {"A", "B", "C?", "El nombre de la columna para el costo no es válido"},
        {"A", "B", "ZZZ", "El nombre de la columna para el costo no es válido"}, // fuera de la hoja
        {"A", "B-", "C", "El nombre de la columna para el nombre no es válido"},
        {"B", "A", " B", "Las letras de columna deben ser diferentes"},
        {"A", "A", "C", ""}, // el nombre puede repetir otra
        {"A", "", "C", ""},  // sin nombre: sólo por clave
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.mensaje);
        Respondedor r;
        TfImpExcelCP d(s());
        d.show();
        // With the settings cleared in SetUp, the dialog starts at column A and row 2.
        EXPECT_EQ(d.vExcelClave->text(), S("A")); // en blanco: los valores por omisión
        EXPECT_EQ(d.vExcelRenglon->value(), 2);
        d.vExcelClave->setText(S(c.clave));
        d.vExcelNombre->setText(S(c.nombre));
        d.vExcelPrecio->setText(S(c.precio));
        d.bAceptar->click();
        // An empty expected message means the dialog must accept without showing any message box.
        if (*c.mensaje) {
            EXPECT_EQ(r.textos(), QStringList{S(c.mensaje)});
            EXPECT_TRUE(d.isVisible());
        } else {
            EXPECT_EQ(r.cuantos(), 0);
            EXPECT_EQ(d.result(), QDialog::Accepted);
        }
    }
    // "Guardar esta configuración" escribe los cinco ajustes
    TfImpExcelCP d(s());
    d.show();
    d.vExcelClave->setText(S("D"));
    d.vExcelRenglon->setValue(5);
    d.vExcelPrefijo->setText(S("AB"));
    // With the save box checked, accepting writes the settings; the cost column, which was left
    // untouched, is stored with its default C.
    d.chGuardar->setChecked(true);
    d.bAceptar->click();
    EXPECT_EQ(s().ajuste(S("ImpExcelClaveStrCP")), S("D"));
    EXPECT_EQ(s().ajuste(S("ImpExcelRenglonCP")), S("5"));
    EXPECT_EQ(s().ajuste(S("ImpExcelPrefijo")), S("AB"));
    EXPECT_EQ(s().ajuste(S("ImpExcelCostoStrCP")), S("C"));
}

// Los tres libros guardados por LibreOffice: coma decimal en texto, acentos, renglón vacío y fórmula
TEST_F(ListasImporta, ImportaLibrosDeLibreOffice)
{
    // Out of 8 rows, 3 are imported. The summary counts one article not found, two rows without a
    // valid price and one discarded zero-cost article, and points to the clipboard for details.
    const QString aviso = S("Se importaron 3 partidas de 8 renglones\r\n\r\nNo se encontró un artículo\r\n\r\n"
                            "2 renglones no tienen un precio válido\r\n\r\nSe descartó un artículo con costo cero\r\n\r\n"
                            "El detalle está en el portapapeles de Windows");
    const QString linea = S("----------------------------------\r\n");
    // The clipboard detail has one section per problem, each headed by dashed lines, with
    // tab-separated fields and the row number where one applies.
    const QString detalle = linea + S("Artículos no encontrados: \r\n") + linea +
                            S("G999999\tArtículo inexistente ñ\t1\r\n") + linea +
                            S("Artículos encontrados mas de una vez:\r\n") + linea + S("G000001\t\r\n\r\n") + linea +
                            S("Renglones sin precio válido (vacío o no numérico):\r\n") + linea +
                            S("Renglón 7\t\tLápiz de latón, modelo 26\t(vacío)\r\nRenglón 8\tG000027\t\tabc\r\n") +
                            linea + S("Artículos con costo cero (descartados):\r\n") + linea + S("Renglón 10\tG000028\r\n");
    // The same workbook saved in three formats must give the same messages, the same clipboard
    // text and the same rows.
    for (const char *archivo : {"costos.xlsx", "costos.xls", "costos.ods"}) {
        SCOPED_TRACE(archivo);
        Respondedor r;
        DocumentoPrecios doc(s());
        doc.leeAjustes(); // como el editor al crearse
        doc.nuevo();
        // The document already has one row, which makes the import ask before replacing it.
        ASSERT_EQ(doc.AgregaArticulo(QString(), int(e().articulos[30])), DocumentoPrecios::Alta::Agregado);
        // GuionArchivos supplies this path to the file dialog, and GuionDialogos accepts the
        // import dialog with its default columns.
        GuionArchivos archivos;
        archivos.agrega(Entorno::fuentes() + S("/tests/prices/datos/") + S(archivo));
        GuionDialogos guion;
        guion.agrega<TfImpExcelCP>([](TfImpExcelCP &d) {
            d.show();
            d.bAceptar->click();
            return d.result();
        });
        // The clipboard is cleared so the comparison below sees only what this import wrote.
        PonTextoPortapapeles(QString());
        r.responde(IDYES); // reemplaza el renglón que había
        ImportarDeExcel(s(), doc, nullptr);
        // Two boxes are expected: the replace question, which is answered yes, and the final
        // summary.
        ASSERT_EQ(r.cuantos(), 2) << r.textos().join('|').toStdString();
        EXPECT_EQ(r.mensajes()[0].texto, S("La importación reemplaza los 1 artículos del documento. ¿Desea continuar?"));
        EXPECT_EQ(r.ultimo().texto, aviso);
        EXPECT_EQ(r.ultimo().titulo, S("Importar de Excel"));
        EXPECT_EQ(TextoPortapapeles(), detalle);
        MemTable &t = doc.mCamb();
        // The three imported articles replace the original row; the accented name in the third row
        // must come through intact.
        ASSERT_EQ(t.cantidad(), 3);
        const std::vector<std::pair<QString, Moneda>> esperado{{QString(), M("12.5")}, {S("G000002"), M("8")},
                                                               {QString(), M("16")}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(t.valorEn(i, S("Clave")).toString(), esperado[std::size_t(i)].first) << i;
            EXPECT_EQ(t.valorEn(i, S("CostoUC")).value<Moneda>(), esperado[std::size_t(i)].second) << i;
        }
        EXPECT_EQ(t.valorEn(2, S("Nombre")).toString(), S("Bolígrafo de latón, modelo 25"));
    }
}

TEST_F(ListasImporta, ImportacionRechazadaONoLeidaNoTocaLaRejilla)
{
    QTemporaryDir tmp;
    const QString danado = tmp.path() + S("/danado.xlsx");
    {
        QFile f(danado);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file's bytes are not a valid workbook, so opening it must fail.
        f.write("PK\x03\x04 esto no es un libro");
    }
    // Each case starts from a new document holding one article, to check whether the grid was
    // touched.
    auto preparaDoc = [&](DocumentoPrecios &doc) {
        doc.nuevo();
        ASSERT_EQ(doc.AgregaArticulo(QString(), int(e().articulos[31])), DocumentoPrecios::Alta::Agregado);
    };
    auto guionAcepta = [](GuionDialogos &g) {
        g.agrega<TfImpExcelCP>([](TfImpExcelCP &d) {
            d.show();
            d.bAceptar->click();
            return d.result();
        });
    };
    // Archivo dañado: aviso y la rejilla queda como estaba
    {
        Respondedor r;
        DocumentoPrecios doc(s());
        preparaDoc(doc);
        GuionArchivos archivos;
        archivos.agrega(danado);
        GuionDialogos guion;
        guionAcepta(guion);
        r.responde(IDYES);
        ImportarDeExcel(s(), doc, nullptr);
        // The open fails with an error box, and the original single row stays.
        EXPECT_TRUE(r.ultimo().texto.startsWith(S("No fue posible abrir el archivo: "))) << r.ultimo().texto.toStdString();
        EXPECT_EQ(r.ultimo().flags, MsjError);
        EXPECT_EQ(doc.mCamb().cantidad(), 1);
    }
    // "No" a reemplazar: nada cambia
    {
        Respondedor r;
        DocumentoPrecios doc(s());
        preparaDoc(doc);
        GuionArchivos archivos;
        archivos.agrega(Entorno::fuentes() + S("/tests/prices/datos/costos.xlsx"));
        GuionDialogos guion;
        guionAcepta(guion);
        // Answering no to the replace question ends the import after that one box, keeping the
        // original article.
        r.responde(IDNO);
        ImportarDeExcel(s(), doc, nullptr);
        EXPECT_EQ(r.cuantos(), 1);
        EXPECT_EQ(doc.mCamb().cantidad(), 1);
        EXPECT_EQ(doc.mCamb().valorEn(0, S("Articulo_id")).toLongLong(), e().articulos[31]);
    }
    // Documento aplicado o cancelado: rechazado antes de pedir el archivo
    for (const char *est : {"A", "C"}) {
        Respondedor r;
        DocumentoPrecios doc(s());
        preparaDoc(doc);
        doc.ponEstatus(S(est));
        GuionArchivos archivos;
        ImportarDeExcel(s(), doc, nullptr);
        EXPECT_EQ(archivos.solicitudes().size(), 0);
        EXPECT_EQ(r.textos(), QStringList{S("El documento está aplicado o cancelado; no es posible importar artículos.")});
        EXPECT_EQ(doc.mCamb().cantidad(), 1);
    }
}

TEST_F(ListasImporta, PrefijoDeClaveYUltimoRenglonReal)
{
    // The workbook is built in memory: a header in row 1, keys in column 1 and costs in column 3,
    // with no name column.
    LibroCalculo libro;
    const LimitesLibro lim;
    libro.pon(1, 1, S("Clave"), lim);
    libro.pon(2, 1, S("00003"), lim);
    libro.pon(2, 3, S("9.9"), lim);
    libro.pon(3, 1, S(" 00004 "), lim);
    libro.pon(3, 3, S("4"), lim);
    ColumnasImportacion col;
    // The prefix is trimmed and put before the trimmed key: " G0 " and "00003" give "G000003".
    col.prefijo = S(" G0 ");
    Transaccion t(s().fbDatabase);
    const Importacion imp = LeeImportacion(s().fbDatabase, t, libro, col);
    // Only rows 2 and 3 count, so the last row read is the last one with data.
    EXPECT_EQ(imp.renglones, 2); // la hoja termina en el renglón 3: no hay renglón vacío de más
    EXPECT_EQ(imp.nNoEncontrados, 0) << imp.noEncontrados.toStdString();
    ASSERT_EQ(imp.entradas.size(), 2u);
    EXPECT_EQ(imp.entradas[0].clave, S("G000003"));
    EXPECT_EQ(imp.entradas[1].costo, M("4"));
}

} // namespace
