/*
 * Runs the form designer: a QMainWindow embedded in a QDialog holds the canvas (DisenadorLienzo)
 * in the centre, a docked tab panel with object properties and page settings, and a closable
 * preview dock, all working on the one DisenadorDocumento m_doc. Toolbar actions are created
 * through agregaAccion and kept by name in m_acciones, and each is wired either to a document slot
 * or to a small lambda. The document's cambiado and seleccionCambiada signals call back into
 * actualizaAcciones and actualizaTitulo, which keep enabled states, the page combo, the status
 * text and the title in step. Saving goes through guarda, which falls back to guardaComo while
 * there is no path, and reject asks before unsaved changes are dropped.
 */
#include "report/Disenador.h"

#include "report/DisenadorIconos.h"
#include "report/DisenadorPaneles.h"
#include "report/FuenteDatos.h"

#include "common/Dialogos.h"
#include "common/Mensaje.h"

#include <QPlainTextEdit>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// m_ruta starts as the given path, so a path to a file that does not exist yet is kept as the
// target of the first Guardar.
TfDisenador::TfDisenador(const QString &ruta, const FuenteDatos *datos, QWidget *padre)
    : QDialog(padre), m_datos(datos), m_ruta(ruta)
{
    setObjectName(QStringLiteral("TfDisenador"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setSizeGripEnabled(true);
    resize(1366, 860);

    if (!ruta.isEmpty() && QFileInfo::exists(ruta)) {
        // m_errorCarga is filled only when opening fails; DisenaForma reads it after construction
        // to warn the user before the dialog is shown.
        if (!m_doc.abre(ruta, m_errorCarga)) {
            // No se escribe encima de un archivo que no se pudo leer: Guardar pedirá un nombre
            m_doc.nuevo();
            m_ruta.clear();
        }
    }

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // Una ventana principal dentro del diálogo: barras y paneles acoplables
    m_ventana = new QMainWindow(this);
    // With the Qt::Widget flag the main window behaves as an ordinary child widget inside the
    // dialog's layout instead of opening as a separate top-level window.
    m_ventana->setWindowFlags(Qt::Widget);
    m_ventana->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    l->addWidget(m_ventana);

    m_lienzo = new DisenadorLienzo(m_doc, m_ventana);
    m_lienzo->ponDatos(datos);
    m_ventana->setCentralWidget(m_lienzo);

    // Panel derecho: propiedades y página
    m_propiedades = new DisenadorPropiedades(m_doc);
    m_propiedades->ponCampos(datos ? datos->nombresCampos() : QStringList());
    m_pagina = new DisenadorPagina(m_doc);
    m_pestanas = new QTabWidget;
    // Puts a panel in a scroll area that stretches it to the area's width and never scrolls
    // sideways, so a tall panel scrolls only vertically inside the narrow dock.
    auto envuelve = [](QWidget *w) {
        auto *s = new QScrollArea;
        s->setWidget(w);
        s->setWidgetResizable(true);
        s->setFrameShape(QFrame::NoFrame);
        s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return s;
    };
    m_pestanas->addTab(envuelve(m_propiedades), QStringLiteral("Objeto"));
    m_pestanas->addTab(envuelve(m_pagina), QStringLiteral("Página y etiquetas"));
    auto *dProp = new QDockWidget(QStringLiteral("Propiedades"), m_ventana);
    dProp->setObjectName(QStringLiteral("propiedades"));
    dProp->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dProp->setWidget(m_pestanas);
    dProp->setMinimumWidth(340);
    m_ventana->addDockWidget(Qt::RightDockWidgetArea, dProp);

    m_previa = new DisenadorVistaPrevia(m_doc);
    m_previa->ponDatos(datos);
    auto *dPrevia = new QDockWidget(QStringLiteral("Vista previa con los primeros datos"), m_ventana);
    dPrevia->setObjectName(QStringLiteral("previa"));
    dPrevia->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetClosable);
    dPrevia->setWidget(m_previa);
    m_ventana->addDockWidget(Qt::RightDockWidgetArea, dPrevia);
    // Initial split of the right side: 520 px for properties over 300 px for the preview, then 360
    // px of width for the whole right dock area.
    m_ventana->resizeDocks({dProp, dPrevia}, {520, 300}, Qt::Vertical);
    m_ventana->resizeDocks({dProp}, {360}, Qt::Horizontal);

    construyeBarras();
    // The "previa" action exists only after construyeBarras, so these lines must follow it;
    // value() would give a null pointer otherwise. The two connections keep the checkable action
    // and the dock in step in both directions, so closing the dock with its own button also
    // unchecks the toolbar button.
    m_acciones.value(QStringLiteral("previa"))->setChecked(true);
    connect(m_acciones.value(QStringLiteral("previa")), &QAction::toggled, dPrevia, &QDockWidget::setVisible);
    connect(dPrevia, &QDockWidget::visibilityChanged, m_acciones.value(QStringLiteral("previa")), &QAction::setChecked);

    m_posicion = new QLabel(this);
    m_estado = new QLabel(this);
    m_ventana->statusBar()->addWidget(m_estado, 1);
    m_ventana->statusBar()->addPermanentWidget(m_posicion);
    // The canvas reports the cursor in millimetres; the label shows one decimal, e.g. x = 12.345
    // gives "X: 12.3 mm".
    connect(m_lienzo, &DisenadorLienzo::posicionCursor, this, [this](double x, double y) {
        m_posicion->setText(QStringLiteral("X: %1 mm   Y: %2 mm").arg(x, 0, 'f', 1).arg(y, 0, 'f', 1));
    });
    connect(&m_doc, &DisenadorDocumento::cambiado, this, [this] {
        actualizaAcciones();
        actualizaTitulo();
    });
    connect(&m_doc, &DisenadorDocumento::seleccionCambiada, this, &TfDisenador::actualizaAcciones);
    connect(m_lienzo, &DisenadorLienzo::editaVista, this, [this] {
        m_pestanas->setCurrentIndex(0);
        m_propiedades->editorTexto()->setFocus();
    });
    // Una imagen nueva pide su archivo, que queda dentro de la forma
    connect(m_lienzo, &DisenadorLienzo::vistaCreada, this, [this](TipoVista tipo) {
        // Every new view brings the Object tab to the front; only image views go on to ask for a
        // file. An empty answer from the dialog means the user cancelled, and then nothing is
        // loaded.
        m_pestanas->setCurrentIndex(0);
        if (tipo != TipoVista::Imagen)
            return;
        const QString a = PideArchivoAbrir(this, QStringLiteral("Imagen"), {},
                                           QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp *.gif *.svg)"));
        QString error;
        if (!a.isEmpty() && !m_doc.ponImagenDeArchivo(a, error))
            Mensaje(error, TituloAviso(), MsjError);
    });
    // First sync of buttons, status and title, since no document signal has fired yet.
    actualizaAcciones();
    actualizaTitulo();
    // Enter en un cuadro de medida aplica la medida: ningún botón del diseñador se pulsa con Enter
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    m_lienzo->setFocus();
}

TfDisenador::~TfDisenador() = default;

// Creates an action owned by the dialog and registers it under nombre; inserting a name already in
// the hash replaces the earlier entry. The tooltip gains the shortcut only when one is given, e.g.
// "Guardar (Ctrl+S)" on a platform that shows Save that way.
QAction *TfDisenador::agregaAccion(const QString &nombre, const QString &texto, const QIcon &icono, const QKeySequence &atajo)
{
    auto *a = new QAction(icono, texto, this);
    a->setObjectName(nombre);
    if (!atajo.isEmpty()) {
        a->setShortcut(atajo);
        a->setToolTip(QStringLiteral("%1 (%2)").arg(texto, atajo.toString(QKeySequence::NativeText)));
    }
    m_acciones.insert(nombre, a);
    return a;
}

void TfDisenador::construyeBarras()
{
    auto *barra = new QToolBar(QStringLiteral("Forma"), m_ventana);
    barra->setObjectName(QStringLiteral("barraForma"));
    barra->setMovable(false);
    barra->setIconSize(QSize(22, 22));
    barra->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_ventana->addToolBar(Qt::TopToolBarArea, barra);

    auto *nuevo = agregaAccion(QStringLiteral("nuevo"), QStringLiteral("Nueva"), IconoDisenador(QStringLiteral("nuevo")));
    connect(nuevo, &QAction::triggered, this, [this] {
        // The question is asked only when the document is modified, and anything but IDYES keeps
        // the current form.
        if (m_doc.modificado() &&
            Mensaje(QStringLiteral("Se perderán los cambios de la forma. ¿Desea empezar una forma en blanco?"), TituloAviso(),
                    MsjPreguntaNo) != IDYES)
            return;
        const QString ruta = m_doc.ruta();
        m_doc.nuevo();
        Q_UNUSED(ruta);
    });
    auto *guardar = agregaAccion(QStringLiteral("guardar"), QStringLiteral("Guardar"), IconoDisenador(QStringLiteral("guardar")),
                                 QKeySequence::Save);
    connect(guardar, &QAction::triggered, this, [this] { guarda(); });
    auto *guardarComo = agregaAccion(QStringLiteral("guardarComo"), QStringLiteral("Guardar como..."), QIcon());
    connect(guardarComo, &QAction::triggered, this, [this] { guardaComo(); });
    barra->addAction(nuevo);
    // MenuButtonPopup splits the button: its main part triggers Guardar and its arrow opens the
    // menu holding Guardar como.
    auto *bGuardar = new QToolButton(barra);
    bGuardar->setDefaultAction(guardar);
    bGuardar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto *menuGuardar = new QMenu(bGuardar);
    menuGuardar->addAction(guardarComo);
    bGuardar->setMenu(menuGuardar);
    bGuardar->setPopupMode(QToolButton::MenuButtonPopup);
    barra->addWidget(bGuardar);
    barra->addSeparator();

    auto *deshacer = agregaAccion(QStringLiteral("deshacer"), QStringLiteral("Deshacer"),
                                  IconoDisenador(QStringLiteral("deshacer")), QKeySequence::Undo);
    connect(deshacer, &QAction::triggered, &m_doc, &DisenadorDocumento::deshacer);
    auto *rehacer = agregaAccion(QStringLiteral("rehacer"), QStringLiteral("Rehacer"), IconoDisenador(QStringLiteral("rehacer")),
                                 QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(rehacer, &QAction::triggered, &m_doc, &DisenadorDocumento::rehacer);
    barra->addAction(deshacer);
    barra->addAction(rehacer);
    barra->addSeparator();

    auto *cortar = agregaAccion(QStringLiteral("cortar"), QStringLiteral("Cortar"), IconoDisenador(QStringLiteral("cortar")),
                                QKeySequence::Cut);
    connect(cortar, &QAction::triggered, &m_doc, &DisenadorDocumento::corta);
    auto *copiar = agregaAccion(QStringLiteral("copiar"), QStringLiteral("Copiar"), IconoDisenador(QStringLiteral("copiar")),
                                QKeySequence::Copy);
    connect(copiar, &QAction::triggered, &m_doc, &DisenadorDocumento::copia);
    // Refreshes the buttons straight after copying so Pegar is enabled as soon as hayCopia reports
    // something to paste.
    connect(copiar, &QAction::triggered, this, &TfDisenador::actualizaAcciones);
    auto *pegar = agregaAccion(QStringLiteral("pegar"), QStringLiteral("Pegar"), IconoDisenador(QStringLiteral("pegar")),
                               QKeySequence::Paste);
    connect(pegar, &QAction::triggered, &m_doc, &DisenadorDocumento::pega);
    auto *eliminar = agregaAccion(QStringLiteral("eliminar"), QStringLiteral("Eliminar"),
                                  IconoDisenador(QStringLiteral("eliminar")), QKeySequence::Delete);
    connect(eliminar, &QAction::triggered, &m_doc, &DisenadorDocumento::elimina);
    for (QAction *a : {cortar, copiar, pegar, eliminar})
        barra->addAction(a);
    barra->addSeparator();

    auto *frente = agregaAccion(QStringLiteral("frente"), QStringLiteral("Al frente"), IconoDisenador(QStringLiteral("frente")));
    connect(frente, &QAction::triggered, &m_doc, &DisenadorDocumento::alFrente);
    auto *fondo = agregaAccion(QStringLiteral("fondo"), QStringLiteral("Al fondo"), IconoDisenador(QStringLiteral("fondo")));
    connect(fondo, &QAction::triggered, &m_doc, &DisenadorDocumento::alFondo);
    barra->addAction(frente);
    barra->addAction(fondo);

    // Alinear: un botón con menú
    auto *alinear = new QToolButton(barra);
    alinear->setText(QStringLiteral("Alinear"));
    alinear->setIcon(IconoDisenador(QStringLiteral("alinIzq")));
    alinear->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    alinear->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(alinear);
    // Each entry's nombre is both the key in m_acciones and the icon name, so actualizaAcciones
    // must list the same names. Separators after Derechas and Abajo split the menu into horizontal
    // edges, vertical edges and equal sizes.
    const struct
    {
        const char *nombre, *texto;
        Alineacion a;
    } alineaciones[] = {{"alinIzq", "Izquierdas", Alineacion::Izquierdas},
                        {"alinCentroH", "Centros horizontales", Alineacion::CentrosH},
                        {"alinDer", "Derechas", Alineacion::Derechas},
                        {"alinArriba", "Arriba", Alineacion::Arriba},
                        {"alinCentroV", "Centros verticales", Alineacion::CentrosV},
                        {"alinAbajo", "Abajo", Alineacion::Abajo},
                        {"mismoAncho", "Mismo ancho", Alineacion::MismoAncho},
                        {"mismoAlto", "Mismo alto", Alineacion::MismoAlto}};
    for (const auto &x : alineaciones) {
        auto *a = agregaAccion(QString::fromLatin1(x.nombre), QString::fromUtf8(x.texto), IconoDisenador(QString::fromLatin1(x.nombre)));
        // The alignment is copied into the lambda by value so each action keeps its own value
        // after the loop moves on.
        const Alineacion al = x.a;
        connect(a, &QAction::triggered, this, [this, al] { m_doc.alinea(al); });
        menu->addAction(a);
        if (x.a == Alineacion::Derechas || x.a == Alineacion::Abajo)
            menu->addSeparator();
    }
    alinear->setMenu(menu);
    barra->addWidget(alinear);
    barra->addSeparator();

    auto *acercar = agregaAccion(QStringLiteral("acercar"), QStringLiteral("Acercar"), IconoDisenador(QStringLiteral("acercar")),
                                 QKeySequence::ZoomIn);
    // Each step multiplies the zoom by 1.25 (1.0 → 1.25 → 1.5625) and Alejar divides by the same
    // factor, so one Acercar followed by one Alejar returns to the starting zoom.
    connect(acercar, &QAction::triggered, this, [this] { m_lienzo->ponZoom(m_lienzo->zoom() * 1.25); });
    auto *alejar = agregaAccion(QStringLiteral("alejar"), QStringLiteral("Alejar"), IconoDisenador(QStringLiteral("alejar")),
                                QKeySequence::ZoomOut);
    connect(alejar, &QAction::triggered, this, [this] { m_lienzo->ponZoom(m_lienzo->zoom() / 1.25); });
    auto *ancho = agregaAccion(QStringLiteral("ancho"), QStringLiteral("Al ancho"), IconoDisenador(QStringLiteral("ancho")));
    connect(ancho, &QAction::triggered, m_lienzo, &DisenadorLienzo::ajustaAncho);
    barra->addAction(acercar);
    barra->addAction(alejar);
    barra->addAction(ancho);
    barra->addSeparator();

    auto *rejilla = agregaAccion(QStringLiteral("rejilla"), QStringLiteral("Ajustar"), IconoDisenador(QStringLiteral("rejilla")));
    rejilla->setCheckable(true);
    rejilla->setChecked(m_doc.ajustaRejilla());
    rejilla->setToolTip(QStringLiteral("Ajustar a la rejilla"));
    connect(rejilla, &QAction::toggled, this, [this](bool si) { m_doc.ponAjustaRejilla(si); });
    barra->addAction(rejilla);
    auto *paso = new QComboBox(barra);
    paso->setObjectName(QStringLiteral("pasoRejilla"));
    paso->setToolTip(QStringLiteral("Paso de la rejilla"));
    for (double mm : {0.5, 1.0, 2.0, 2.5, 5.0})
        paso->addItem(QStringLiteral("%1 mm").arg(mm), mm);
    // Index 1 shows 1.0 mm at start; the document's step is set only when the user picks an item
    // from the list.
    paso->setCurrentIndex(1);
    connect(paso, &QComboBox::activated, this, [this, paso] {
        m_doc.ponPasoRejilla(Longitud::deMm(paso->currentData().toDouble()));
        // Repaints the canvas right away so the grid is drawn with the new step.
        m_lienzo->viewport()->update();
    });
    barra->addWidget(paso);
    auto *datos = agregaAccion(QStringLiteral("datos"), QStringLiteral("Datos"), IconoDisenador(QStringLiteral("datos")));
    datos->setCheckable(true);
    datos->setChecked(m_lienzo->muestraDatos());
    datos->setToolTip(QStringLiteral("Mostrar el primer registro en lugar de las expresiones"));
    connect(datos, &QAction::toggled, m_lienzo, &DisenadorLienzo::ponMuestraDatos);
    barra->addAction(datos);
    // Formas de varias páginas: cuál se diseña
    m_paginas = new QComboBox(barra);
    m_paginas->setToolTip(QStringLiteral("Página que se diseña"));
    connect(m_paginas, &QComboBox::activated, this, [this](int i) { m_doc.ponIndicePagina(i); });
    // The QAction returned by addWidget is kept because hiding it is what hides the combo in the
    // toolbar; actualizaAcciones shows it only when the form has more than one page.
    m_accionPaginas = barra->addWidget(m_paginas);
    auto *previa = agregaAccion(QStringLiteral("previa"), QStringLiteral("Vista previa"), IconoDisenador(QStringLiteral("previa")));
    previa->setCheckable(true);
    barra->addAction(previa);

    // Herramientas de objetos, a la izquierda
    auto *objetos = new QToolBar(QStringLiteral("Objetos"), m_ventana);
    objetos->setObjectName(QStringLiteral("barraObjetos"));
    objetos->setMovable(false);
    objetos->setIconSize(QSize(24, 24));
    objetos->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_ventana->addToolBar(Qt::LeftToolBarArea, objetos);
    // A QActionGroup is exclusive by default, so checking one tool unchecks the rest; Seleccionar
    // starts as the checked tool.
    auto *grupo = new QActionGroup(this);
    const struct
    {
        const char *nombre, *texto, *icono;
        Herramienta h;
    } herramientas[] = {{"hSeleccionar", "Seleccionar", "seleccionar", Herramienta::Seleccionar},
                        {"hTexto", "Texto", "texto", Herramienta::Texto},
                        {"hBarras", "Código de barras", "barras", Herramienta::CodigoBarras},
                        {"hLinea", "Línea", "linea", Herramienta::Linea},
                        {"hRectangulo", "Rectángulo", "rectangulo", Herramienta::Rectangulo},
                        {"hImagen", "Imagen", "imagen", Herramienta::Imagen}};
    for (const auto &x : herramientas) {
        auto *a = agregaAccion(QString::fromLatin1(x.nombre), QString::fromUtf8(x.texto), IconoDisenador(QString::fromLatin1(x.icono)));
        a->setCheckable(true);
        a->setActionGroup(grupo);
        a->setChecked(x.h == Herramienta::Seleccionar);
        const Herramienta h = x.h;
        connect(a, &QAction::triggered, this, [this, h] { m_lienzo->ponHerramienta(h); });
        objetos->addAction(a);
    }
    connect(m_lienzo, &DisenadorLienzo::herramientaCambiada, this, [this](Herramienta h) {
        // Maps the tool back to its action name by int(h), so the order of this array must match
        // both the Herramienta values and the names in the herramientas table above; for example,
        // when the canvas switches tools by itself, the matching button becomes checked.
        static const char *nombres[] = {"hSeleccionar", "hTexto", "hBarras", "hLinea", "hRectangulo", "hImagen"};
        if (QAction *a = m_acciones.value(QString::fromLatin1(nombres[int(h)])))
            a->setChecked(true);
    });

    // Los atajos de teclado valen en toda la ventana (el lienzo atiende los suyos antes)
    for (QAction *a : std::as_const(m_acciones))
        addAction(a);
}

// Edit and stacking actions need at least one selected object, while alignment and equal-size
// actions need at least two, since lining up a single object has nothing to line it up with. It
// relies on every name used here having been registered by construyeBarras, which the constructor
// calls before any of the connections that lead here.
void TfDisenador::actualizaAcciones()
{
    const int n = int(m_doc.seleccion().size());
    m_acciones.value(QStringLiteral("deshacer"))->setEnabled(m_doc.puedeDeshacer());
    m_acciones.value(QStringLiteral("rehacer"))->setEnabled(m_doc.puedeRehacer());
    for (const char *a : {"cortar", "copiar", "eliminar", "frente", "fondo"})
        m_acciones.value(QString::fromLatin1(a))->setEnabled(n > 0);
    m_acciones.value(QStringLiteral("pegar"))->setEnabled(m_doc.hayCopia());
    for (const char *a : {"alinIzq", "alinCentroH", "alinDer", "alinArriba", "alinCentroV", "alinAbajo", "mismoAncho", "mismoAlto"})
        m_acciones.value(QString::fromLatin1(a))->setEnabled(n > 1);
    const Pagina &p = m_doc.pagina();
    const int nPaginas = int(m_doc.forma().paginas.size());
    // The page list is rebuilt only when the page count changes, while the current index is set
    // again on every call so it follows pages changed from elsewhere.
    if (m_paginas->count() != nPaginas) {
        m_paginas->clear();
        for (int i = 0; i < nPaginas; ++i)
            m_paginas->addItem(QStringLiteral("Página %1").arg(i + 1));
    }
    m_paginas->setCurrentIndex(m_doc.indicePagina());
    m_accionPaginas->setVisible(nPaginas > 1);
    // The object count adds the page's loose views to the views of every band; e.g. 2 loose views
    // plus bands of 3 and 2 give "7 objetos".
    int objetos = int(p.vistas.size());
    for (const Banda &b : p.bandas)
        objetos += int(b.vistas.size());
    QString estado = QStringLiteral("Papel %1 × %2 mm · %3 objetos")
                         .arg(p.anchoPapel.mm(), 0, 'f', 1)
                         .arg(p.altoPapel.mm(), 0, 'f', 1)
                         .arg(objetos);
    if (n > 0)
        estado += QStringLiteral(" · %1 elegido(s)").arg(n);
    if (!m_doc.avisos().isEmpty())
        estado += QStringLiteral(" · %1 aviso(s) al leer la forma").arg(m_doc.avisos().size());
    m_estado->setText(estado);
}

void TfDisenador::actualizaTitulo()
{
    // completeBaseName drops only the last suffix, so "etiqueta.v2.fr3" shows as "etiqueta.v2"; a
    // trailing " *" marks unsaved changes.
    const QString nombre = m_ruta.isEmpty() ? QStringLiteral("(nueva)") : QFileInfo(m_ruta).completeBaseName();
    setWindowTitle(QStringLiteral("Diseño de forma - %1%2").arg(nombre, m_doc.modificado() ? QStringLiteral(" *") : QString()));
}

bool TfDisenador::guarda()
{
    // With no path this hands over to guardaComo, which sets m_ruta and calls back here, so the
    // round trip ends once a path exists; cancelling the file dialog returns false.
    if (m_ruta.isEmpty())
        return guardaComo();
    QString error;
    if (!m_doc.guarda(m_ruta, error)) {
        Mensaje(error, TituloAviso(), MsjError);
        return false;
    }
    // m_guardado stays true once any save has succeeded, even if later changes are dropped;
    // DisenaForma returns it to the caller.
    m_guardado = true;
    actualizaTitulo();
    m_estado->setText(QStringLiteral("Forma guardada en %1").arg(m_ruta));
    return true;
}

bool TfDisenador::guardaComo()
{
    // The file dialog opens in the folder of the current file when there is one.
    const QString carpeta = m_ruta.isEmpty() ? QString() : QFileInfo(m_ruta).absolutePath();
    const QString ruta = PideArchivoGuardar(this, QStringLiteral("Guardar forma"), carpeta,
                                            QStringLiteral("Formas (*.fr3)"), QStringLiteral("fr3"));
    if (ruta.isEmpty())
        return false;
    // m_ruta is replaced before saving, so even if the write fails the new path remains the target
    // of the next Guardar.
    m_ruta = ruta;
    return guarda();
}

void TfDisenador::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The fitting below runs only on the first show, so a zoom the user set is not reset when the
    // dialog is shown again.
    if (m_mostrada)
        return;
    m_mostrada = true;
    // La primera vez, el papel a lo ancho (las etiquetas chicas se ven grandes)
    if (layout())
        layout()->activate();
    m_lienzo->ajustaAncho();
}

void TfDisenador::reject()
{
    if (m_doc.modificado()) {
        // Cancel keeps the dialog open; Yes closes only if the save succeeds, so cancelling
        // Guardar como or a failed write also keeps it open. Any other answer closes and drops the
        // changes.
        const int r = Mensaje(QStringLiteral("La forma tiene cambios sin guardar. ¿Desea guardarlos?"), TituloAviso(), 32 | 3);
        if (r == IDCANCEL)
            return;
        if (r == IDYES && !guarda())
            return;
    }
    QDialog::reject();
}

bool DisenaForma(const QString &ruta, const FuenteDatos *datos, QWidget *padre)
{
    // A load error is reported once the dialog exists but before it runs, and the dialog then
    // opens with a blank form.
    TfDisenador d(ruta, datos, padre);
    if (!d.errorCarga().isEmpty())
        Mensaje(d.errorCarga() + QStringLiteral("\nSe abre una forma en blanco."), TituloAviso(), MsjAdvertencia);
    EjecutaDialogo(d);
    // True when at least one save succeeded during the session, even if later edits were discarded
    // on closing.
    return d.guardado();
}
