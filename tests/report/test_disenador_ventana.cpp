// Ventana del diseñador: ratón (arrastre, asas, marco, Ctrl-clic, herramientas), teclado,
// panel de propiedades, vista previa, guardado al cerrar, DisenaForma y una captura.
#include "report/ArchivoForma.h"
#include "report/Disenador.h"
#include "report/DisenadorPaneles.h"
#include "report/FuenteDatos.h"

#include "common/Dialogos.h"
#include "common/Mensaje.h"

#include "Entorno.h"
#include "ImprimeQt.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds a Longitud from millimetres; the tests use it for grid checks such as emu() %
// mm(1).emu(), for expected positions and for text-tool drag points.
Longitud mm(double v) { return Longitud::deMm(v); }

// Builds an n-row table with five columns. Row i cycles through the six names with i % 6, so row 6
// repeats row 0. Its clave is "75010000" followed by 1000 + 7i zero-padded to five digits, so row
// 2 gives "7501000001014". Prices grow by 12.25 per row from 89.5, and Precio2 grows by one from
// 85.
DatosTabla Articulos(int n)
{
    // The column order matters: the field selector test expects the combo to hold exactly these
    // five fields, with "precio" at index 2.
    DatosTabla t({QStringLiteral("articulo"), QStringLiteral("clave"), QStringLiteral("precio"), QStringLiteral("Precio2"),
                  QStringLiteral("Nota_General")});
    const char *nombres[] = {"Pinza de presión 10\"", "Martillo uña 16 oz", "Cinta métrica 5 m", "Desarmador plano 1/4",
                             "Lápiz amarillo HB", "Cuaderno profesional"};
    for (int i = 0; i < n; ++i)
        t.agregaFila({QString::fromUtf8(nombres[i % 6]), QStringLiteral("75010000%1").arg(1000 + i * 7, 5, 10, QLatin1Char('0')),
                      89.5 + i * 12.25, 85 + i, QStringLiteral("Precio válido en tienda")});
    return t;
}

// Each test gets a designer window over a private copy of a form inside a temporary directory, so
// saves and closes never write to the sources. Members are destroyed in reverse order, so the
// window, which holds a pointer to m_datos, goes before the table and before the temporary
// directory is removed.
class DisenadorVentana : public ::testing::Test
{
protected:
    // Every test starts with 40 rows of data and the 3x10 letter sheet open.
    void SetUp() override
    {
        // A failing ASSERT here aborts the test before any window is opened.
        ASSERT_TRUE(m_tmp.isValid());
        m_datos = Articulos(40);
        abre(Entorno::fuentes() + QStringLiteral("/Formatos/Anaquel 3x10 Carta.fr3"));
    }
    // Abre en la ventana una copia de la forma
    void abre(const QString &origen)
    {
        // When reopening, the current window is first given its own form back, which leaves no
        // pending changes, so closing it does not stop on a save prompt. It is then destroyed
        // before the next one is built.
        if (m_d) {
            m_d->documento().ponForma(m_d->documento().forma());
            m_d->close();
            m_d.reset();
        }
        // The working copy keeps the source file name inside the temporary directory.
        m_ruta = m_tmp.filePath(QFileInfo(origen).fileName());
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier abre with
        // the same name must be removed first.
        QFile::remove(m_ruta);
        ASSERT_TRUE(QFile::copy(origen, m_ruta));
        // Makes the copy readable and writable by its owner, so saving works even if the source
        // file is read-only.
        QFile::setPermissions(m_ruta, QFile::ReadOwner | QFile::WriteOwner);
        // The designer keeps the address of m_datos, so the table must stay alive while the window
        // exists.
        m_d = std::make_unique<TfDisenador>(m_ruta, &m_datos);
        m_d->resize(1400, 900);
        m_d->show();
        // A window that never gets exposed cannot receive the simulated mouse and key events, so
        // the test stops here. The following wait for activation is only best effort, and its
        // result is ignored.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_d.get()));
        m_d->activateWindow();
        (void)QTest::qWaitForWindowActive(m_d.get());
        // Fixing the zoom at 1.0 makes pixel offsets in the tests equal to canvas units, which the
        // drag arithmetic relies on. Focusing the canvas lets the shortcuts sent by tecla reach
        // it.
        m_d->lienzo()->ponZoom(1.0);
        m_d->lienzo()->setFocus();
        // Flushes pending show, resize and zoom events before the test starts sending input.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        if (m_d) {
            m_d->documento().ponForma(m_d->documento().forma()); // sin cambios pendientes: cierra sin preguntar
            m_d->close();
        }
        m_d.reset();
        // Clears any message responder a test installed; the responder in the preview test
        // captures a local list by reference, which would dangle in later tests.
        PonRespondedorMensaje({});
    }

    DisenadorDocumento &doc() { return m_d->documento(); }
    DisenadorLienzo *lienzo() { return m_d->lienzo(); }
    QWidget *vp() { return m_d->lienzo()->viewport(); }
    // Maps a point in canvas units to viewport pixels through the canvas' aPantalla, rounding to
    // whole pixels.
    QPoint px(const QPointF &unidades) { return lienzo()->aPantalla(unidades).toPoint(); }
    // Keys go to the canvas, not the window, so the shortcuts tested here must work while the
    // canvas has focus.
    void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(lienzo(), k, m); }

    QTemporaryDir m_tmp;
    // Path of the working copy shown in the window; the save tests read it back from disk.
    QString m_ruta;
    DatosTabla m_datos;
    std::unique_ptr<TfDisenador> m_d;
};

} // namespace

TEST_F(DisenadorVentana, ArrastrarConElRatonEsUnPasoYCaeEnLaRejilla)
{
    ASSERT_TRUE(m_d->errorCarga().isEmpty());
    // The first view of the first band.
    const RefVista r{0, 0};
    const Vista antes = *doc().vista(r);
    // Full snapshot of the form, compared after undo to prove the whole drag is reverted.
    const Plantilla inicio = doc().forma();
    const QPoint c = px(doc().rectVista(r).center());
    // The press must land inside the visible viewport, or it would hit nothing.
    ASSERT_TRUE(vp()->rect().contains(c));
    // A press on an unselected view selects it alone, before any movement.
    QTest::mousePress(vp(), Qt::LeftButton, {}, c);
    EXPECT_EQ(doc().seleccion(), QList<RefVista>{r});
    // The twelve moves end at (60, 24) pixels from the start, the same point as the release, so
    // the release adds no extra offset.
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(vp(), c + QPoint(i * 5, i * 2));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, c + QPoint(60, 24));
    EXPECT_EQ(doc().pasosDeshacer(), 1) << "un arrastre es un solo paso";
    // Expected shift: at zoom 1.0 the 60 pixels are 60 units. ajusta snaps the unsnapped new left
    // edge to the grid, and subtracting the old edge leaves the snapped displacement dx.
    const Longitud dx = doc().ajusta(antes.izquierda + Longitud::deUnidades(60 / lienzo()->zoom())) - antes.izquierda;
    EXPECT_EQ(doc().vista(r)->izquierda, antes.izquierda + dx);
    EXPECT_GT(doc().vista(r)->izquierda, antes.izquierda);
    // The new left edge must be a whole number of millimetres, checked in EMU.
    EXPECT_EQ(doc().vista(r)->izquierda.emu() % mm(1).emu(), 0) << "queda en la rejilla de 1 mm";
    EXPECT_TRUE(doc().modificado());
    EXPECT_TRUE(m_d->windowTitle().endsWith(QStringLiteral("*")));

    // Undo and redo are driven through their shortcuts on the canvas.
    tecla(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(doc().forma() == inicio) << "Ctrl+Z deja la forma como estaba";
    tecla(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(doc().vista(r)->izquierda, antes.izquierda + dx);

    // Asa de la esquina inferior derecha: cambia el tamaño, un paso más
    const QPoint asa = px(doc().rectVista(r).bottomRight());
    // Pressing on the bottom-right corner grabs the resize handle instead of starting a move; five
    // moves reach (20, 15), the release point.
    QTest::mousePress(vp(), Qt::LeftButton, {}, asa);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(vp(), asa + QPoint(i * 4, i * 3));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, asa + QPoint(20, 15));
    // Two undo steps: the redone drag and this resize.
    EXPECT_EQ(doc().pasosDeshacer(), 2);
    EXPECT_GT(doc().vista(r)->ancho, antes.ancho);
    EXPECT_GT(doc().vista(r)->alto, antes.alto);
    // Resizing from the bottom-right corner grows width and height, while the left edge, part of
    // the opposite corner, stays where the drag left it.
    EXPECT_EQ(doc().vista(r)->izquierda, antes.izquierda + dx) << "la esquina opuesta no se mueve";
}

TEST_F(DisenadorVentana, TecladoMueveRedimensionaBorraDeshaceYRehace)
{
    const RefVista r{0, 2}; // el precio
    doc().selecciona(r);
    const Vista v0 = *doc().vista(r);
    // Every arrow key moves the view, and every Shift+arrow resizes it, by exactly one grid step.
    const Longitud paso = doc().pasoRejilla();
    // Number of views in band 0 before the delete, used to check delete, undo and paste.
    const int n0 = int(doc().pagina().bandas[0].vistas.size());

    tecla(Qt::Key_Right);
    tecla(Qt::Key_Right);
    tecla(Qt::Key_Down);
    // Two Right presses and one Down press: the left edge rises by two steps and the top by one.
    EXPECT_EQ(doc().vista(r)->izquierda, v0.izquierda + paso * qint64(2));
    EXPECT_EQ(doc().vista(r)->arriba, v0.arriba + paso);
    tecla(Qt::Key_Left);
    tecla(Qt::Key_Up);
    EXPECT_EQ(doc().vista(r)->izquierda, v0.izquierda + paso);
    EXPECT_EQ(doc().vista(r)->arriba, v0.arriba);
    // Shift+Right widens and Shift+Down heightens by one step each, without moving the view.
    tecla(Qt::Key_Right, Qt::ShiftModifier);
    tecla(Qt::Key_Down, Qt::ShiftModifier);
    tecla(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(doc().vista(r)->ancho, v0.ancho + paso);
    EXPECT_EQ(doc().vista(r)->alto, v0.alto + paso * qint64(2));
    EXPECT_EQ(doc().vista(r)->izquierda, v0.izquierda + paso) << "Mayús+flecha no mueve";
    tecla(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(doc().vista(r)->ancho, v0.ancho);
    // Each key press is a separate undo step, even when it reverses the previous one: five moves
    // plus four resizes make nine.
    EXPECT_EQ(doc().pasosDeshacer(), 9);

    // Delete removes the selected view and leaves nothing selected.
    tecla(Qt::Key_Delete);
    EXPECT_EQ(doc().pagina().bandas[0].vistas.size(), n0 - 1);
    EXPECT_TRUE(doc().seleccion().isEmpty());
    tecla(Qt::Key_Z, Qt::ControlModifier);
    // Undoing the delete puts the view back at its old index, so r still names it.
    ASSERT_EQ(doc().pagina().bandas[0].vistas.size(), n0);
    EXPECT_EQ(doc().vista(r)->nombre, v0.nombre);
    // Nine more undos revert all key steps, giving back the original view and disabling the undo
    // action.
    for (int i = 0; i < 9; ++i)
        tecla(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(*doc().vista(r) == v0);
    EXPECT_FALSE(m_d->accion(QStringLiteral("deshacer"))->isEnabled());
    // Ten redos replay the nine key steps and the delete.
    for (int i = 0; i < 10; ++i)
        tecla(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(doc().pagina().bandas[0].vistas.size(), n0 - 1);

    // Ctrl+A elige todo
    tecla(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(doc().seleccion().size(), doc().todas().size());

    // Copiar y pegar con el teclado
    tecla(Qt::Key_Z, Qt::ControlModifier);
    doc().selecciona({0, 0});
    tecla(Qt::Key_C, Qt::ControlModifier);
    tecla(Qt::Key_V, Qt::ControlModifier);
    // The pasted copy is appended at the end of the band, at index n0, with the same text as its
    // source.
    EXPECT_EQ(doc().pagina().bandas[0].vistas.size(), n0 + 1);
    EXPECT_EQ(doc().vista({0, n0})->texto, doc().vista({0, 0})->texto);
}

TEST_F(DisenadorVentana, MarcoCtrlClicYHerramientaDeTextoConCampoDelConjunto)
{
    // Layout of band 0 as drawn in the designer; null would mean band 0 does not exist.
    const BandaEnDiseno *b = doc().bandaEnDiseno(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->etiquetas.size(), 29) << "la hoja de 3 x 10 se dibuja completa";
    // Marco desde el gris de fuera del papel hasta el fin de la primera etiqueta
    const QPoint desde(4, 4), hasta = px(b->rect().bottomRight() - QPointF(1, 1));
    QTest::mousePress(vp(), Qt::LeftButton, {}, desde);
    QTest::mouseMove(vp(), (desde + hasta) / 2);
    QTest::mouseMove(vp(), hasta);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, hasta);
    const int n = int(doc().pagina().bandas[0].vistas.size());
    // Every view of band 0 is selected by the marquee.
    EXPECT_EQ(doc().seleccion().size(), n);
    // Ctrl+clic quita una y la vuelve a poner
    const QPoint c = px(doc().rectVista({0, 1}).center());
    // Ctrl+click toggles one view's membership in the selection, first out and then back in.
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::ControlModifier, c);
    EXPECT_EQ(doc().seleccion().size(), n - 1);
    EXPECT_FALSE(doc().seleccionada({0, 1}));
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::ControlModifier, c);
    EXPECT_TRUE(doc().seleccionada({0, 1}));
    // With several views selected, the alignment actions are enabled.
    EXPECT_TRUE(m_d->accion(QStringLiteral("alinIzq"))->isEnabled());
    EXPECT_EQ(doc().pasosDeshacer(), 0) << "elegir no es un cambio";

    // El selector de campos lista los del conjunto
    QComboBox *campos = m_d->propiedades()->selectorCampo();
    // The field combo offers one entry per column of the table, in the table's order.
    ASSERT_EQ(campos->count(), m_datos.numCampos());
    EXPECT_EQ(campos->itemText(2), QStringLiteral("precio"));

    // Herramienta de texto: se dibuja un recuadro en la etiqueta
    m_d->accion(QStringLiteral("hTexto"))->trigger();
    EXPECT_EQ(lienzo()->herramienta(), Herramienta::Texto);
    // Drag points are given in millimetres from band 0's origin, from (40, 2) to (60, 8), a 20 x 6
    // mm box. The width is checked within 1 mm because the edges snap to the grid.
    const QPointF o = doc().origenUnidades(0);
    const QPoint p0 = px(o + QPointF(mm(40).unidades(), mm(2).unidades()));
    const QPoint p1 = px(o + QPointF(mm(60).unidades(), mm(8).unidades()));
    QTest::mousePress(vp(), Qt::LeftButton, {}, p0);
    QTest::mouseMove(vp(), p1);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, p1);
    // The drawn view is appended at index n and becomes the only selection, and the tool returns
    // to Select.
    ASSERT_EQ(doc().pagina().bandas[0].vistas.size(), n + 1);
    const RefVista nueva{0, n};
    EXPECT_EQ(doc().seleccion(), QList<RefVista>{nueva});
    EXPECT_EQ(lienzo()->herramienta(), Herramienta::Seleccionar);
    EXPECT_EQ(doc().vista(nueva)->izquierda.emu() % mm(1).emu(), 0);
    EXPECT_NEAR(doc().vista(nueva)->ancho.mm(), 20, 1.0);

    // The text editor writes through to the selected view. insertaCampo inserts the field
    // reference at the cursor, which is moved to the end so the reference follows "Precio: ".
    m_d->propiedades()->editorTexto()->setPlainText(QStringLiteral("Precio: "));
    m_d->propiedades()->editorTexto()->moveCursor(QTextCursor::End);
    m_d->propiedades()->insertaCampo(QStringLiteral("precio"));
    EXPECT_EQ(doc().vista(nueva)->texto, QStringLiteral("Precio: [frxDBDataset.\"precio\"]"));
    QComboBox *fmt = m_d->propiedades()->selectorFormato();
    // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the test
    // emits it to reach the panel's handler.
    fmt->setCurrentIndex(fmt->findData(int(FormatoNumero::Moneda)));
    emit fmt->activated(fmt->currentIndex());
    EXPECT_EQ(doc().vista(nueva)->formato.cadena, QStringLiteral("%2.2m"));

    // Guardar con Ctrl+S y leer lo mismo
    m_d->accion(QStringLiteral("guardar"))->trigger();
    EXPECT_FALSE(doc().modificado());
    Plantilla leida;
    QString error;
    // Reading the saved file back must give the form held in memory, so nothing was lost in the
    // round trip.
    ASSERT_TRUE(LeeForma(m_ruta, leida, error)) << error.toStdString();
    EXPECT_TRUE(leida == doc().forma());
    EXPECT_TRUE(m_d->guardado());
}

TEST_F(DisenadorVentana, VistaPreviaMuestraLosDatosYCerrarPreguntaPorLosCambios)
{
    // Renders the preview on demand and takes its image.
    m_d->vistaPrevia()->actualiza();
    const QImage img = m_d->vistaPrevia()->imagen();
    ASSERT_FALSE(img.isNull());
    int oscuros = 0;
    // Samples every second pixel in both directions and counts those with gray below 100; more
    // than 200 such pixels means the sheet shows printed content.
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            oscuros += qGray(img.pixel(x, y)) < 100;
    EXPECT_GT(oscuros, 200) << "la hoja de muestra lleva texto y barras";

    // Cerrar con cambios: "No" cierra sin guardar
    QStringList preguntas;
    // Takes the place of the message box: it records each question and answers IDNO, which the
    // designer takes as close without saving.
    PonRespondedorMensaje([&](const QString &t, const QString &, int) {
        preguntas << t;
        return IDNO;
    });
    // Bytes of the working copy before the change, kept to show later that nothing was written.
    QFile f(m_ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    f.close();
    doc().selecciona({0, 0});
    // A one-millimetre move of view 0 leaves unsaved changes, so closing must ask.
    doc().mueve(mm(1), mm(1));
    // Closing through reject asks exactly once about the changes and, on IDNO, hides the window.
    m_d->reject();
    ASSERT_EQ(preguntas.size(), 1);
    EXPECT_TRUE(preguntas[0].contains(QStringLiteral("cambios")));
    EXPECT_FALSE(m_d->isVisible());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file on disk is byte for byte the same after answering No.
    EXPECT_EQ(f.readAll(), original);
    f.close();
}

TEST_F(DisenadorVentana, DisenaFormaAbreModalYDiceSiSeGuardo)
{
    // The fixture window is destroyed first, so the scripted designer is the only one.
    m_d.reset();
    GuionDialogos guion;
    // The script runs when DisenaForma opens its modal designer: it sets view 0's font to 15
    // points, saves, and closes with Accepted.
    guion.agrega<TfDisenador>([](TfDisenador &d) {
        d.documento().selecciona({0, 0});
        d.documento().cambiaSeleccion({}, [](Vista &v) { v.fuente.ponPuntos(15); });
        d.guarda();
        return int(QDialog::Accepted);
    });
    const DatosTabla datos = Articulos(3);
    // DisenaForma opens the copy modally and returns true because the form was saved.
    EXPECT_TRUE(DisenaForma(m_ruta, &datos));
    EXPECT_EQ(guion.ejecutados(), 1);
    EXPECT_TRUE(guion.errores().isEmpty());
    Plantilla f;
    QString error;
    // The file on disk holds the 15-point font.
    ASSERT_TRUE(LeeForma(m_ruta, f, error));
    EXPECT_DOUBLE_EQ(f.paginas[0].bandas[0].vistas[0].fuente.puntos(), 15.0);

    // Sin guardar: false, y una forma que no existe abre una en blanco que se guarda ahí
    GuionDialogos otro;
    // Second run, on a path that does not exist: the designer starts with a blank form of one
    // band.
    otro.agrega<TfDisenador>([](TfDisenador &d) {
        EXPECT_EQ(d.documento().pagina().bandas.size(), 1);
        // Sin conjunto de datos: las expresiones a la vista y una vista previa vacía
        d.documento().agregaEn(TipoVista::CodigoBarras, 0, Longitud::deMm(5), Longitud::deMm(5));
        d.vistaPrevia()->actualiza();
        EXPECT_FALSE(d.grab().isNull());
        // Giving the form back to itself clears pending changes, so Rejected closes without a
        // prompt.
        d.documento().ponForma(d.documento().forma());
        return int(QDialog::Rejected);
    });
    // Nothing was saved, so DisenaForma returns false.
    EXPECT_FALSE(DisenaForma(m_tmp.filePath(QStringLiteral("Nueva.fr3")), nullptr));
    EXPECT_EQ(otro.ejecutados(), 1);
}

// Saves two screenshots next to the test executable: the letter sheet with a view selected, and a
// thermal label.
TEST_F(DisenadorVentana, Captura)
{
    doc().selecciona({0, 2});
    m_d->paginaAjustes(); // la pestaña de página existe; se muestra la del objeto
    m_d->vistaPrevia()->actualiza();
    QCoreApplication::processEvents();
    const QString carpeta = QCoreApplication::applicationDirPath();
    const QPixmap px = m_d->grab();
    ASSERT_FALSE(px.isNull());
    EXPECT_TRUE(px.save(carpeta + QStringLiteral("/disenador.png")));

    // Una etiqueta térmica chica abre a lo ancho, con la pestaña de página
    m_d.reset();
    const DatosTabla datos = Articulos(5);
    TfDisenador d(Entorno::fuentes() + QStringLiteral("/Formatos/Térmica 50x25.fr3"), &datos);
    d.resize(1400, 900);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // The small label is shown at a zoom greater than 2 in the same 1400 x 900 window.
    EXPECT_GT(d.lienzo()->zoom(), 2.0);
    // Switches to the second tab before taking the capture.
    d.pestanas()->setCurrentIndex(1);
    d.documento().selecciona({0, 0});
    d.vistaPrevia()->actualiza();
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.grab().save(carpeta + QStringLiteral("/disenador_termica.png")));
}

TEST_F(DisenadorVentana, EnterEnUnaMedidaLaAplicaYNoInsertaCampo)
{
    DisenadorPropiedades *pp = m_d->propiedades();
    doc().selecciona({0, 0}); // un memo: el botón "Insertar" está a la vista
    const QString texto = doc().actual()->texto;
    // Types 21 into the left spin box and presses Return while it has focus.
    QDoubleSpinBox *izq = pp->editorIzquierda();
    izq->setFocus();
    izq->selectAll();
    QTest::keyClicks(izq, QStringLiteral("21"));
    QTest::keyClick(izq, Qt::Key_Return);
    // Return applies the value as 21 mm and does not insert a field into the memo text.
    EXPECT_EQ(doc().actual()->izquierda, mm(21));
    EXPECT_EQ(doc().actual()->texto, texto);
    // The dialog stays open, so Return did not accept it.
    EXPECT_TRUE(m_d->isVisible());
    // No push button may be default or auto-default, since in a QDialog Return would press such a
    // button.
    for (QPushButton *b : m_d->findChildren<QPushButton *>())
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();
}

TEST_F(DisenadorVentana, PanelDePropiedadesCambiaLoElegidoYCadaCambioSeDeshace)
{
    DisenadorPropiedades *pp = m_d->propiedades();
    doc().selecciona({0, 1}); // el código de barras de la clave
    // Selecting a barcode view fills the panel with its data field and barcode type.
    EXPECT_EQ(pp->selectorDato()->currentText(), QStringLiteral("clave"));
    EXPECT_EQ(pp->selectorBarras()->currentData().toString(), QStringLiteral("bcCode128"));
    const Plantilla inicio = doc().forma();

    QComboBox *tipo = pp->selectorBarras();
    // As with the format combo, activated is emitted by hand because setCurrentIndex alone does
    // not emit it.
    tipo->setCurrentIndex(tipo->findData(QStringLiteral("bcCodeEAN13")));
    emit tipo->activated(tipo->currentIndex());
    EXPECT_EQ(doc().actual()->tipoBarras, QStringLiteral("bcCodeEAN13"));
    // For the data selector, setting the current text is enough to change the expression, which is
    // written in the data set reference syntax.
    pp->selectorDato()->setCurrentText(QStringLiteral("Precio2"));
    EXPECT_EQ(doc().actual()->expresion, QStringLiteral("<frxDBDataset.\"Precio2\">"));
    pp->casillaMuestraTexto()->setChecked(false);
    EXPECT_FALSE(doc().actual()->muestraTexto);
    pp->editorIzquierda()->setValue(12.5);
    EXPECT_EQ(doc().actual()->izquierda, mm(12.5));
    // Four changes from the panel make four undo steps, one each.
    EXPECT_EQ(doc().pasosDeshacer(), 4);
    for (int i = 0; i < 4; ++i)
        doc().deshacer();
    EXPECT_TRUE(doc().forma() == inicio);
    EXPECT_EQ(pp->selectorDato()->currentText(), QStringLiteral("clave")) << "el panel sigue al modelo";
    // After undo, the spin box shows the left edge in millimetres rounded to two decimals; for
    // example, 12.3456 mm shows as 12.35.
    EXPECT_DOUBLE_EQ(pp->editorIzquierda()->value(), std::round(doc().actual()->izquierda.mm() * 100) / 100);

    // Varios elegidos: el cambio va a todos
    doc().seleccionaVarias({{0, 0}, {0, 2}});
    pp->editorTexto()->clear();
    EXPECT_TRUE(doc().vista({0, 0})->texto.isEmpty());
    EXPECT_TRUE(doc().vista({0, 2})->texto.isEmpty());
}

// Mover un objeto con el ratón y guardar: en el archivo sólo cambian su Left y su Top; su liga al
// conjunto (que el programa no conoce), sus demás números y los de los otros objetos quedan como
// se leyeron ("4,5", "1.50000", "-0", "[ftLeft,ftBottom]")
TEST_F(DisenadorVentana, MoverUnObjetoSoloCambiaSuPosicionEnElArchivo)
{
    // Reopens the fixture window on a form whose file must be preserved; abre closes the letter
    // sheet first.
    abre(Entorno::fuentes() + QStringLiteral("/tests/report/formas/conserva.fr3"));
    ASSERT_TRUE(m_d->errorCarga().isEmpty()) << m_d->errorCarga().toStdString();
    QFile f(m_ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Raw bytes before the move, compared line by line after saving.
    const QByteArray antes = f.readAll();
    f.close();

    const int banda = 0;
    // Band 0 must be MasterData1 and its first view MemoPrecio, or the later checks on the changed
    // line would apply to another object.
    ASSERT_EQ(doc().pagina().bandas[banda].nombre, QStringLiteral("MasterData1"));
    const RefVista r{banda, 0};
    ASSERT_EQ(doc().vista(r)->nombre, QStringLiteral("MemoPrecio"));
    const Vista inicial = *doc().vista(r);
    const QPoint c = px(doc().rectVista(r).center());
    ASSERT_TRUE(vp()->rect().contains(c));
    // The hit test at the view's centre must return r, so the press grabs this view and not an
    // overlapping one.
    ASSERT_EQ(doc().vistaEn(doc().rectVista(r).center()), r);
    QTest::mousePress(vp(), Qt::LeftButton, {}, c);
    // Ten moves end at (60, 30) pixels, the release point, so both coordinates change.
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(vp(), c + QPoint(i * 6, i * 3));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, c + QPoint(60, 30));
    EXPECT_EQ(doc().pasosDeshacer(), 1);
    const Vista movida = *doc().vista(r);
    ASSERT_NE(movida.izquierda, inicial.izquierda);
    ASSERT_NE(movida.arriba, inicial.arriba);
    // Ctrl+S sent to the canvas saves the working copy.
    QTest::keyClick(lienzo(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(doc().modificado()) << "Ctrl+S guardó";

    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray despues = f.readAll();
    // The file must keep its line count, and exactly one line may differ; a second differing line
    // fails the EXPECT inside the loop.
    const QList<QByteArray> la = antes.split('\n'), ld = despues.split('\n');
    ASSERT_EQ(la.size(), ld.size()) << despues.toStdString();
    int distinta = -1;
    for (int i = 0; i < la.size(); ++i)
        if (la[i] != ld[i]) {
            EXPECT_EQ(distinta, -1) << "cambió otra línea: " << ld[i].toStdString();
            distinta = i;
        }
    ASSERT_GE(distinta, 0);
    // Atributos de la línea, en orden: sólo Left y Top cambian, y a la posición nueva
    static const QRegularExpression re(QStringLiteral("\\s([\\w.:]+)=([\"'])(.*?)\\2"));
    // Returns the attribute name and value pairs of one line in document order.
    auto atributos = [](const QByteArray &linea) {
        QList<QPair<QString, QString>> l;
        for (auto it = re.globalMatch(QString::fromUtf8(linea)); it.hasNext();) {
            const auto m = it.next();
            l.append({m.captured(1), m.captured(3)});
        }
        return l;
    };
    const auto a = atributos(la[distinta]), d = atributos(ld[distinta]);
    // Same number of attributes, and, in the loop, the same names in the same order.
    ASSERT_EQ(a.size(), d.size()) << ld[distinta].toStdString();
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].first, d[i].first);
        // Left and Top are parsed with NumeroForma into units and must equal the moved position;
        // every other value must be the same text as before.
        if (a[i].first == QLatin1String("Left"))
            EXPECT_EQ(Longitud::deUnidades(NumeroForma(d[i].second)), movida.izquierda) << d[i].second.toStdString();
        else if (a[i].first == QLatin1String("Top"))
            EXPECT_EQ(Longitud::deUnidades(NumeroForma(d[i].second)), movida.arriba) << d[i].second.toStdString();
        else
            EXPECT_EQ(a[i].second, d[i].second) << a[i].first.toStdString();
    }
    const QString linea = QString::fromUtf8(ld[distinta]);
    // Spot checks on values that must survive verbatim, including the link to the data set and the
    // comma decimal.
    for (const char *parte : {"Name=\"MemoPrecio\"", "DataSet=\"Precios\" DataField=\"precio\"", "Cursor='crHand'",
                              "Frame.Width=\"0,5\"", "GapX=\"2.0\"", "Font.Style=\"[fsBold]\""})
        EXPECT_TRUE(linea.contains(QLatin1String(parte))) << parte;
    // The old Left value is gone.
    EXPECT_FALSE(linea.contains(QLatin1String("Left=\"4,5\"")));
    // El motor lee la forma guardada con la posición nueva
    Plantilla leida;
    QString error;
    // The saved file still parses and matches the form in memory.
    ASSERT_TRUE(LeeForma(m_ruta, leida, error)) << error.toStdString();
    EXPECT_TRUE(leida == doc().forma());
}
