// Ventanas del cambio de precios manejadas con teclado y ratón (offscreen), con los mensajes y
// diálogos contestados por guion
#include "DocPrueba.h"
#include "Respondedor.h"
#include "RejillaPrueba.h"

#include "common/Dialogos.h"
#include "common/FechaUtil.h"
#include "db/ListaChP.h"
#include "labels/addArticulos.h"
#include "prices/CambPrec_lista.h"
#include "prices/Cambio_precios.h"
#include "prices/Periodo.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace DocPrueba;
using namespace RejillaPrueba;

// Fixture for the price-change windows: each test gets the PruebaDoc document database and
// session, with permission entry 92 set to all bits before any window is built.
class Ventanas : public PruebaDoc
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that s() exists before its permission map is written.
        PruebaDoc::SetUp();
        s().Permisos[92] = 0xFFFFFFFF;
    }
    // Builds a list window that the caller owns for the test's lifetime, with every access bit
    // set; it is sized and shown because QTest key and mouse clicks are delivered to visible
    // widgets.
    std::unique_ptr<TfCambPrec_lista> lista()
    {
        auto w = std::make_unique<TfCambPrec_lista>(s());
        w->Acceso = 0xFFFFFFFF;
        w->resize(800, 500);
        w->show();
        return w;
    }
};

TEST_F(Ventanas, NuevoDocumentoConTecladoYGuardado)
{
    Respondedor r;
    auto w = lista();
    EXPECT_EQ(w->mCamb.cantidad(), 0);
    bool visto = false;
    // The hook replaces the normal way the editor is shown and runs synchronously inside the bNew
    // click below, so every check in it finishes before that click returns; visto proves it was
    // reached.
    w->muestraEditor = [&](TfCambio_precios &ed) {
        visto = true;
        ed.resize(1200, 500);
        ed.show();
        EXPECT_EQ(ed.windowTitle(), QStringLiteral("Cambio de precios"));
        EXPECT_EQ(ed.lbEstatus->text(), QStringLiteral("  Estatus: Pendiente"));
        // Bandas: Mayoreo y Lista, con sus tres columnas
        EXPECT_EQ(ed.modelo->columnCount(), 6 + 6);
        EXPECT_EQ(ed.modelo->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Mayoreo\nPrecio Sug."));
        EXPECT_EQ(ed.modelo->headerData(11, Qt::Horizontal).toString(), QStringLiteral("Lista\n+30.00% Ut."));
        EXPECT_EQ(ed.modelo->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Mayoreo\n-10.00% Ut."));

        QTest::keyClicks(ed.vClave2, QStringLiteral("mart-1"));
        QTest::keyClick(ed.vClave2, Qt::Key_Return);
        // A second Return on the same key must not add another row: after mart-1 twice and TAL-2
        // the grid holds only two rows.
        QTest::keyClick(ed.vClave2, Qt::Key_Return); // otra etiqueta
        ed.vClave2->clear();
        QTest::keyClicks(ed.vClave2, QStringLiteral("NADA"));
        QTest::keyClick(ed.vClave2, Qt::Key_Return);
        // The Respondedor records each message box instead of showing it, so ultimo() is the text
        // of the most recent message.
        EXPECT_EQ(r.ultimo().texto, QStringLiteral("No se encontró el artículo con la clave: NADA"));
        ed.vClave2->clear();
        QTest::keyClicks(ed.vClave2, QStringLiteral("TAL-2"));
        QTest::keyClick(ed.vClave2, Qt::Key_Return);
        ASSERT_EQ(ed.modelo->rowCount(), 2);
        // Row 0 has cost 80.00 and the Lista margin is 30 %, so its suggested price is 80 × 1.30 =
        // 104.00; it is painted blue because it is below the current price of 115.00 in column 9.
        EXPECT_EQ(Celda(ed.Grid, 0, 4), QStringLiteral("2"));
        EXPECT_EQ(Celda(ed.Grid, 0, 5), QStringLiteral("80.00"));
        EXPECT_EQ(Celda(ed.Grid, 0, 10), QStringLiteral("104.00"));
        EXPECT_EQ(ed.modelo->index(0, 10).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue)); // < 115
        // Escribir 26 como precio del taladro en la lista: margen 30.00
        EscribeEnCelda(ed.Grid, 1, 10, QStringLiteral("26"));
        // The margin is derived back from the typed price: 26 with 30.00 % means a cost of 20, and
        // setting the margin to 50 below gives 20 × 1.50 = 30.00.
        EXPECT_EQ(Celda(ed.Grid, 1, 11), QStringLiteral("30.00"));
        EscribeEnCelda(ed.Grid, 1, 11, QStringLiteral("50"));
        EXPECT_EQ(Celda(ed.Grid, 1, 11), QStringLiteral("50.00")) << r.textos().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Celda(ed.Grid, 1, 10), QStringLiteral("30.00"));
        // Un precio cero se rechaza con un mensaje
        EscribeEnCelda(ed.Grid, 1, 10, QStringLiteral("0"));
        EXPECT_EQ(r.ultimo().texto, QStringLiteral("El precio debe ser mayor que cero."));
        EXPECT_EQ(Celda(ed.Grid, 1, 10), QStringLiteral("30.00"));

        // Con impuestos: 104.0 se ve 120.6 y vuelve; "Precio Act." no cambia
        QTest::mouseClick(ed.chConImpto, Qt::LeftButton, {}, QPoint(5, ed.chConImpto->height() / 2));
        EXPECT_TRUE(ed.chConImpto->isChecked());
        EXPECT_EQ(Celda(ed.Grid, 0, 10), QStringLiteral("120.60"));
        EXPECT_EQ(Celda(ed.Grid, 0, 9), QStringLiteral("115.00"));
        QTest::mouseClick(ed.chConImpto, Qt::LeftButton, {}, QPoint(5, ed.chConImpto->height() / 2));
        EXPECT_EQ(Celda(ed.Grid, 0, 10), QStringLiteral("104.00"));

        // Búsqueda por nombre: sólo los renglones que la contienen
        QTest::keyClicks(ed.vBusca, QStringLiteral("tal"));
        EXPECT_EQ(ed.modelo->rowCount(), 1);
        ed.vBusca->clear();
        EXPECT_EQ(ed.modelo->rowCount(), 2);

        // Saving shows a confirmation, sets Estatus to "E" and hides the editor, which hands
        // control back to the list window.
        QTest::mouseClick(ed.bSave, Qt::LeftButton);
        EXPECT_EQ(r.ultimo().texto, QStringLiteral("Los precios se han guardado correctamente."));
        EXPECT_EQ(ed.Estatus, QStringLiteral("E"));
        EXPECT_FALSE(ed.isVisible());
    };
    QTest::mouseClick(w->bNew, Qt::LeftButton);
    EXPECT_TRUE(visto);
    ASSERT_EQ(w->mCamb.cantidad(), 1);
    // The list shows the folio without its leading zeros (CP0000001 appears as CP1) and the status
    // in words.
    EXPECT_EQ(w->modelo->index(0, 0).data().toString(), QStringLiteral("CP1"));
    EXPECT_EQ(w->modelo->index(0, 2).data().toString(), QStringLiteral("Pendiente"));
    // Two articles times two bands give four stored rows; the taladro (910002) keeps the 30.00
    // typed for the Lista band.
    EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS"), 4);
    EXPECT_EQ(e().texto(QStringLiteral("SELECT PRECIO FROM TLV_CAMBIO_PRECIOS WHERE ARTICULO_ID = 910002 AND "
                                       "PRECIO_EMPRESA_ID = %1")
                            .arg(e().lista)),
              QStringLiteral("30.00"));
}

TEST_F(Ventanas, ListaAgrupaFiltraBuscaYAbre)
{
    // Tres documentos: CP1 pendiente, CP2 aplicado, CP12 cancelado
    for (const auto &[folio, estatus] : {std::pair{"CP0000001", "P"}, {"CP0000002", "A"}, {"CP0000012", "C"}})
        for (int art : {910001, 910002})
            e().sql(QStringLiteral("INSERT INTO TLV_CAMBIO_PRECIOS (FOLIO, FECHA, PRECIO_EMPRESA_ID, ARTICULO_ID, "
                                   "PRECIO, PRECIOA, ESTATUS, UTILIDAD, TLV_CAMB_PRE_ID) VALUES ('%1', CURRENT_DATE, %2, "
                                   "%3, 50, 40, '%4', 30, NEXT VALUE FOR GEN_TLV_CAMB_PREC)")
                        .arg(QString::fromLatin1(folio))
                        .arg(e().lista)
                        .arg(art)
                        .arg(QString::fromLatin1(estatus)));
    Respondedor r;
    auto w = lista();
    ASSERT_EQ(w->mCamb.cantidad(), 3); // un renglón por folio
    // CP0000012 sorts after the other two and is shown as CP12.
    EXPECT_EQ(w->modelo->index(2, 0).data().toString(), QStringLiteral("CP12"));
    // The status filter cuts the list to the single pending document, and aTodas brings back all
    // three.
    w->aPendientes->trigger();
    EXPECT_EQ(w->Estatus->text(), QStringLiteral("Pendiente"));
    ASSERT_EQ(w->mCamb.cantidad(), 1);
    w->aTodas->trigger();
    EXPECT_EQ(w->Estatus->text(), QStringLiteral("Estatus: Todos"));
    EXPECT_EQ(w->mCamb.cantidad(), 3);

    // Un dígito en la rejilla no busca; una letra sí, y los dígitos en la caja también
    w->Grid->setFocus();
    QTest::keyClicks(w->Grid, QStringLiteral("1"));
    EXPECT_TRUE(w->vBusca->text().isEmpty());
    QTest::keyClicks(w->Grid, QStringLiteral("c"));
    EXPECT_EQ(w->vBusca->text(), QStringLiteral("C"));
    QTest::keyClicks(w->vBusca, QStringLiteral(" 12"));
    EXPECT_EQ(w->mCamb.cantidad(), 1);

    // Enter abre el documento con su folio completo
    QString abierto;
    // The cancelled document opens with its status shown, refuses to save with a message, and is
    // closed with reject.
    w->muestraEditor = [&](TfCambio_precios &ed) {
        ed.show();
        abierto = ed.doc().folio();
        EXPECT_EQ(ed.lbEstatus->text(), QStringLiteral("  Estatus: Cancelada"));
        QTest::mouseClick(ed.bSave, Qt::LeftButton);
        EXPECT_EQ(r.ultimo().texto, QStringLiteral("El documento está cancelado."));
        ed.reject();
    };
    // Return in the search box opens the only remaining document, and the editor receives the full
    // stored folio.
    QTest::keyClick(w->vBusca, Qt::Key_Return);
    EXPECT_EQ(abierto, QStringLiteral("CP0000012"));
}

TEST_F(Ventanas, PeriodoElegidoSeGuardaYSeLee)
{
    Respondedor r;
    auto w = lista();
    EXPECT_TRUE(w->vPeriodo->text().isEmpty()); // primera vez: todos, sin leyenda
    GuionDialogos g;
    // GuionDialogos answers the next modal TfPeriodo with this script; the lambda returns the
    // dialog result after clicking Aceptar.
    g.agrega<TfPeriodo>([](TfPeriodo &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Período a mostrar"));
        // Picking a date range enables the start date and disables the month count.
        d.rPeriodo->setChecked(true);
        EXPECT_TRUE(d.vInicial->isEnabled());
        EXPECT_FALSE(d.vMeses->isEnabled());
        d.vInicial->setDate(QDate(2024, 3, 1));
        // A final date before the start is moved to the end of the start month, which is why the
        // caption reads March 2024.
        d.vFinal->setDate(QDate(2024, 2, 1)); // antes del inicio: pasa al fin del mes
        QTest::mouseClick(d.bAceptar, Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(w->bPeriodo, Qt::LeftButton);
    EXPECT_EQ(w->vPeriodo->text(), QStringLiteral("Marzo del 2024"));
    // The last two fields differ by 30, the span from March 1 to March 31, and the first field
    // matches the cPeriodo of 2 read back below.
    EXPECT_EQ(w->vista.valorGuardado(), QStringLiteral("2;1;1;45352;45382"));
    // No message box may appear while choosing the period; the join prints any that did.
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(QLatin1Char('|')).toStdString();

    // Otra ventana lee el valor guardado en Config.fdb
    auto w2 = lista();
    EXPECT_EQ(w2->vista.cPeriodo, 2);
    EXPECT_EQ(w2->vista.cfecha1, QDate(2024, 3, 1));
    EXPECT_EQ(w2->vPeriodo->text(), QStringLiteral("Marzo del 2024"));

    // Un valor guardado dañado cae en valores seguros
    VistaPeriodo v;
    const QDate hoy(2024, 5, 10);
    // Three fields are enough to read; the start date falls back to today when the range is not
    // stored.
    EXPECT_TRUE(v.lee(QStringLiteral("1;3;7"), hoy));
    EXPECT_EQ(v.texto(hoy), QStringLiteral("Últimos 3 meses"));
    EXPECT_EQ(v.cfecha1, hoy);
    // Out-of-range or unreadable fields are replaced one by one: the period becomes 0, months 1
    // and the date today, and the read still succeeds.
    EXPECT_TRUE(v.lee(QStringLiteral("9;x;-4;99999999;1"), hoy));
    EXPECT_EQ(v.cPeriodo, 0);
    EXPECT_EQ(v.cMeses, 1);
    EXPECT_EQ(v.cfecha1, hoy);
    // With only two fields the read fails.
    EXPECT_FALSE(v.lee(QStringLiteral("3;1"), hoy));
}

TEST(Periodo, Leyendas)
{
    struct Caso
    {
        QDate a, b;
        const char *texto;
    } casos[] = {
        {QDate(2024, 3, 1), QDate(2024, 3, 31), "Marzo del 2024"},
        {QDate(2024, 1, 1), QDate(2024, 12, 31), "2024"},
        {QDate(2024, 3, 5), QDate(2024, 3, 20), "05/Mar/2024 al 20/Mar/2024"},
        {QDate(2024, 1, 1), QDate(2024, 3, 31), "Ene/2024 a Mar/2024"},
        {QDate(2024, 3, 5), QDate(2024, 3, 5), "05/Mar/2024"},
    };
    // Each case picks a different caption form: a whole month, a whole year, days within one
    // month, a span of months, and a single day.
    for (const auto &c : casos)
        EXPECT_EQ(TextoRango(c.a, c.b), QString::fromUtf8(c.texto));
    VistaPeriodo v;
    // A range period with no dates falls back to all records, whose caption is a single space.
    v.cPeriodo = 4; // captura sin fechas: todos
    EXPECT_EQ(v.texto(QDate(2024, 1, 1)), QStringLiteral(" "));
    EXPECT_EQ(v.cPeriodo, 0);
    EXPECT_EQ(FechaDeTexto(QStringLiteral("05/03/2024")), QDate(2024, 3, 5));
    // Text that cannot be parsed as a date gives today's date.
    EXPECT_EQ(FechaDeTexto(QStringLiteral("5-3")), QDate::currentDate());
}

TEST_F(Ventanas, NuevoPreguntaAntesDePerderCambiosYBuscarAgrega)
{
    Respondedor r;
    // The editor is built directly here, without the list window, so the test owns it on the
    // stack.
    TfCambio_precios ed(s());
    ed.Acceso = 0xFFFFFFFF;
    ed.show();
    QTest::keyClicks(ed.vClave2, QStringLiteral("TAL-2"));
    QTest::keyClick(ed.vClave2, Qt::Key_Return);
    ASSERT_EQ(ed.modelo->rowCount(), 1);
    // The queued answer is used for the next question; with IDNO the row added above stays.
    r.responde(IDNO);
    QTest::mouseClick(ed.bNew, Qt::LeftButton);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("Se perderán los cambios ¿Desea continuar?"));
    EXPECT_EQ(ed.modelo->rowCount(), 1);
    // La configuración cambió entre tanto: Nuevo toma las bandas de nuevo
    e().sql(QStringLiteral("DELETE FROM TLV_CMP_PRECIOS WHERE NOMBRE = 'Mayoreo'"));
    r.responde(IDYES);
    QTest::mouseClick(ed.bNew, Qt::LeftButton);
    EXPECT_EQ(ed.modelo->rowCount(), 0);
    EXPECT_EQ(ed.doc().C(), 1);
    EXPECT_EQ(ed.lbEstatus->text(), QStringLiteral("  Estatus: Pendiente"));

    // Buscar: la lista de artículos (se llena la primera vez) marca dos y se agregan
    MemTable &m = ed.mArticulos();
    GuionDialogos g2;
    g2.agrega<TFListaChP>([&m](TFListaChP &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Lista de artículos"));
        EXPECT_GT(m.cantidad(), 0);
        for (int i = 0; i < m.cantidad(); ++i) {
            const QString c = m.valorEn(i, QStringLiteral("clave")).toString();
            if (c == QLatin1String("MART-1") || c == QLatin1String("CLA-330"))
                m.asignaEn(i, m.indiceCampo(QStringLiteral("Activo")), true);
        }
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(ed.bBuscar, Qt::LeftButton);
    EXPECT_EQ(g2.ejecutados(), 1);
    EXPECT_EQ(ed.modelo->rowCount(), 2);
    // A yes is queued for any confirmation raised while closing an editor that still has unsaved
    // rows.
    r.responde(IDYES);
    ed.reject();
}

TEST_F(Ventanas, ArticulosDelFiltroConCostoGeneral)
{
    Respondedor r;
    TfCambio_precios ed(s());
    ed.Acceso = 0xFFFFFFFF;
    ed.show();
    // Línea "Herramientas manuales": martillo y taladro (uno por artículo, aunque tengan dos claves)
    const auto eligeLinea = [](TfAddArticulos &d, const QString &costo) {
        d.rUltimos->setChecked(false);
        d.rTodos->setChecked(false);
        d.rLinea->setChecked(true);
        d.cLinea->setCurrentIndex(d.cLinea->findText(QStringLiteral("Herramientas manuales")));
        d.chkCosto->setChecked(!costo.isNull());
        d.edtCosto->setText(costo);
        QTest::mouseClick(d.bAceptar, Qt::LeftButton);
        return d.result();
    };
    {
        // The inner block ends this script before the second one is registered, so each bAddArts
        // click meets its own script.
        GuionDialogos g;
        g.agrega<TfAddArticulos>([&](TfAddArticulos &d) { return eligeLinea(d, QStringLiteral("0")); });
        QTest::mouseClick(ed.bAddArts, Qt::LeftButton);
        // A general cost of zero is refused with a message and adds nothing.
        EXPECT_EQ(r.ultimo().texto, QStringLiteral("Escriba un costo general mayor que cero."));
        EXPECT_EQ(ed.modelo->rowCount(), 0);
    }
    GuionDialogos g;
    g.agrega<TfAddArticulos>([&](TfAddArticulos &d) { return eligeLinea(d, QStringLiteral("50")); });
    QTest::mouseClick(ed.bAddArts, Qt::LeftButton);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("Se agregaron 2 artículos"));
    ASSERT_EQ(ed.modelo->rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Celda(ed.Grid, i, 5), QStringLiteral("50.00"));
        // Both articles get the general cost of 50 and a Lista price of 50 × 1.30 = 65.00.
        EXPECT_EQ(Celda(ed.Grid, i, 10), QStringLiteral("65.00")); // 50 + 30 %
    }
    // The martillo has two keys but adds only one row, carrying MART-1.
    EXPECT_EQ(ed.mCamb().valorEn(0, "Clave").toString(), QStringLiteral("MART-1")); // la del rol
    r.responde(IDYES);
    ed.reject();
}

// "Aplicar" del editor escribe en el ERP, marca el documento aplicado y cierra el editor
TEST_F(Ventanas, AplicarDesdeElEditor)
{
    Respondedor r;
    auto w = lista();
    w->muestraEditor = [&](TfCambio_precios &ed) {
        ed.resize(1200, 500);
        ed.show();
        QTest::keyClicks(ed.vClave2, QStringLiteral("mart-1"));
        QTest::keyClick(ed.vClave2, Qt::Key_Return);
        ASSERT_EQ(ed.modelo->rowCount(), 1);
        // Earlier messages are cleared so that the check below sees only messages raised by
        // applying.
        r.limpia();
        r.responde(IDYES);
        QTest::mouseClick(ed.bAplica, Qt::LeftButton);
        EXPECT_TRUE(r.textos().contains(QStringLiteral("Se aplicaron los precios a microsip con éxito.")))
            << r.textos().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ed.Estatus, QStringLiteral("E"));
        EXPECT_FALSE(ed.isVisible());
    };
    QTest::mouseClick(w->bNew, Qt::LeftButton);
    // One article times two bands gives two rows, and applying marks every stored row 'A'.
    EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS WHERE ESTATUS = 'A'"), 2);
    EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS WHERE ESTATUS <> 'A'"), 0);
}
