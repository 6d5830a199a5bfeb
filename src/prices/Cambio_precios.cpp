/*
 * Dialog for editing a price-change document: a table of articles with six fixed columns followed
 * by three columns per price list (current price, suggested price, percentage). ModeloCambio maps
 * columns to lists and column kinds and routes every price, percentage, quantity and selection
 * edit to DocumentoPrecios, which validates and recalculates. TfCambio_precios builds the toolbar
 * and grid, wraps each handler so exceptions become messages, and runs FormShow once on first show
 * to build columns and load or start the document. Articles are added by key, from a cached
 * article picker, or from a filter dialog, and saving closes the dialog with status Cerrando.
 */
#include "prices/Cambio_precios.h"

#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "common/FormatoNumero.h"
#include "common/Mensaje.h"
#include "common/Util.h"
#include "db/ListaChP.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbGenerador.h"
#include "db/Registro.h"
#include "labels/DialogoAvance.h"
#include "labels/addArticulos.h"
#include "prices/AccionesCambio.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QShortcut>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// "#,##0.00###": miles, al menos dos decimales y hasta cuatro
QString FormatoPrecio(const Moneda &m)
{
    // Trims trailing zeros only while more than two digits follow the dot, then adds thousands
    // separators; for "12.3400" the loop chops twice to "12.34", while "12.3456" is left as is.
    QString t = m.texto(4);
    while (t.endsWith(QLatin1Char('0')) && t.indexOf(QLatin1Char('.')) < t.size() - 3)
        t.chop(1);
    return AgregaMiles(t);
}

// Celda de un precio bajo el margen mínimo de su lista
QColor ColorBajoMargen() { return QColor(255, 194, 51); }

// Tooltip for an amber cell, showing the margin over cost and the list minimum, each with two
// decimals.
QString AyudaBajoMargen(const PrecioBajoMargen &b)
{
    return QStringLiteral("Margen de %1 % sobre el costo, menor que el mínimo de la lista %2 (%3 %).")
        .arg(b.margen.texto(2), b.lista, b.minimo.texto(2));
}

// Columnas fijas: campo, título
struct Fija
{
    // Model field name, looked up in the memory table.
    const char *campo;
    // Header text shown on the second header line.
    const char *titulo;
    // Whether the grid allows editing the column; only "Seleccionado" and "Cant" are editable.
    bool editable;
};
// Exactly six entries: primeraDeListas() returns 6 and anchos() has six fixed widths, so all three
// must change together.
const Fija kFijas[] = {{"Seleccionado", "Aplicar", true}, {"Clave", "Clave", false},
                       {"Nombre", "Nombre", false},      {"Linea", "Línea", false},
                       {"Cant", "Etiquetas", true},      {"CostoUC", "Costo UC", false}};

} // namespace

// ------------------------------------------------------------------ modelo

ModeloCambio::ModeloCambio(DocumentoPrecios &doc, QObject *padre) : MemTableModelo(&doc.mCamb(), padre), m_doc(doc)
{
    // Columns depend on the document's lists, so they are built at once and rebuilt whenever the
    // lists change.
    construye();
}

// Rebuilds the full column set from kFijas and the document's current lists and hands it to the
// base model.
void ModeloCambio::construye()
{
    QList<Columna> cols;
    for (const auto &f : kFijas) {
        // The fixed columns get no formatter by default; only cost and quantity receive one below.
        Columna c{QString::fromUtf8(f.campo), QString::fromUtf8(f.titulo), f.editable, {}};
        if (QLatin1String(f.campo) == QLatin1String("CostoUC"))
            c.formato = [](const QVariant &v) { return v.isValid() ? FormatoNumero(v.value<Moneda>(), 2) : QString(); };
        if (QLatin1String(f.campo) == QLatin1String("Cant"))
            c.formato = [](const QVariant &v) { return AgregaMiles(QString::number(v.toLongLong())); };
        cols << c;
    }
    // Each list adds three columns in the fixed order actual, suggested, percentage, which
    // claseDe() relies on through the "apu" string.
    for (int n = 0; n < m_doc.C(); ++n) {
        const auto &l = m_doc.listas()[std::size_t(n)];
        const auto fmt = [](const QVariant &v) { return v.isValid() ? FormatoPrecio(v.value<Moneda>()) : QString(); };
        // Percentage header such as "+30.00% Ut." or "-30.00% Ut." depending on whether the list
        // increments; replaced entirely by "Markup" when that setting is on.
        QString porcentaje = (l.inc ? QStringLiteral("+") : QStringLiteral("-")) + l.utSugerida.texto(2) +
                             QStringLiteral("% Ut.");
        if (m_doc.ajustes().markup)
            porcentaje = QStringLiteral("Markup");
        // The current price is read only; the suggested price and the percentage take edits.
        cols << Columna{DocumentoPrecios::campoActual(n), QStringLiteral("Precio Act."), false, fmt};
        cols << Columna{DocumentoPrecios::campoPrecio(n), QStringLiteral("Precio Sug."), true, fmt};
        cols << Columna{DocumentoPrecios::campoPorcentaje(n), porcentaje, true,
                        [](const QVariant &v) { return v.isValid() ? FormatoPrecio(v.value<Moneda>()) : QString(); }};
    }
    ponColumnas(cols);
}

// Example: column 10 belongs to list (10 - 6) / 3 = 1; every fixed column returns -1.
int ModeloCambio::listaDe(int columna) const
{
    return columna < primeraDeListas() ? -1 : (columna - primeraDeListas()) / 3;
}

// The offset inside a list's group picks the kind: 0 'a' current, 1 'p' suggested, 2 'u'
// percentage; column 10 gives offset 1, so 'p'.
char ModeloCambio::claseDe(int columna) const
{
    if (columna < primeraDeListas())
        return 0;
    return "apu"[(columna - primeraDeListas()) % 3];
}

QVariant ModeloCambio::data(const QModelIndex &indice, int rol) const
{
    // Suggested-price cells are served from the document rather than the table, so the tax setting
    // changes what is shown without changing the stored value.
    const char clase = claseDe(indice.column());
    if (clase == 'p' && indice.row() < rowCount()) {
        const int n = listaDe(indice.column());
        // precioMostrado is not const, hence the const_cast; an empty result shows as a blank
        // cell.
        const auto mostrado = const_cast<DocumentoPrecios &>(m_doc).precioMostrado(indice.row(), n);
        if (rol == Qt::DisplayRole)
            return mostrado ? FormatoPrecio(*mostrado) : QString();
        if (rol == Qt::EditRole)
            return mostrado ? mostrado->texto(2) : QString();
        if (rol == Qt::BackgroundRole || rol == Qt::ToolTipRole) {
            // Ámbar: el precio nuevo queda por debajo del margen mínimo de la lista
            const auto bajo = const_cast<DocumentoPrecios &>(m_doc).bajoMargen(indice.row(), n);
            if (!bajo)
                return {};
            if (rol == Qt::BackgroundRole)
                return ColorBajoMargen();
            return AyudaBajoMargen(*bajo);
        }
        if (rol == Qt::ForegroundRole) {
            // Rojo si sube respecto al actual, azul si baja (sin impuestos los dos)
            const QVariant sug = tabla()->valorEn(indice.row(), DocumentoPrecios::campoPrecio(n));
            const QVariant act = tabla()->valorEn(indice.row(), DocumentoPrecios::campoActual(n));
            if (!sug.isValid() || !act.isValid())
                return {};
            const Moneda s = sug.value<Moneda>(), a = act.value<Moneda>();
            if (s > a)
                return QColor(Qt::red);
            if (s < a)
                return QColor(Qt::blue);
            return {};
        }
    }
    // Percentage and current-price editors get the display text with commas removed, so "1,234.50"
    // edits as "1234.50".
    if ((clase == 'u' || clase == 'a') && rol == Qt::EditRole) {
        const QVariant v = MemTableModelo::data(indice, Qt::DisplayRole);
        return v.toString().remove(QLatin1Char(','));
    }
    return MemTableModelo::data(indice, rol);
}

bool ModeloCambio::setData(const QModelIndex &indice, const QVariant &valor, int rol)
{
    // claseDe() of an invalid index is 0, so computing it before the validity check cannot pick a
    // price branch.
    const char clase = claseDe(indice.column());
    if (!indice.isValid())
        return false;
    try {
        if (clase == 'p' || clase == 'u') {
            // Prices and percentages accept only the edit role; anything else is refused rather
            // than passed to the base.
            if (rol != Qt::EditRole)
                return false;
            const QString texto = valor.toString().trimmed();
            // Clearing a cell keeps the previous value instead of zeroing it.
            if (texto.isEmpty())
                return false; // vacío: no cambia nada
            bool ok = false;
            const Moneda m = LeeMoneda(texto, &ok);
            // Unreadable text becomes an ErrorDocumento so it reaches alRechazar through the same
            // path as the document's own rejections.
            if (!ok)
                throw ErrorDocumento(QStringLiteral("\"%1\" no es un número.").arg(texto));
            if (clase == 'p')
                m_doc.CambiaPrecio(indice.row(), listaDe(indice.column()), m);
            else
                m_doc.CambiaUtilidad(indice.row(), listaDe(indice.column()), m);
            // A change to price or percentage recalculates the other, so all three columns of that
            // list are repainted; for list 1 that is columns 9 to 11.
            const int primera = primeraDeListas() + 3 * listaDe(indice.column());
            emit dataChanged(index(indice.row(), primera), index(indice.row(), primera + 2));
            return true;
        }
        const QString campo = columnas().value(indice.column()).campo;
        if (campo == QLatin1String("Cant") && rol == Qt::EditRole) {
            // An empty quantity means 1; other text goes through QVariant::toInt().
            m_doc.ponCantidad(indice.row(), valor.toString().trimmed().isEmpty() ? 1 : valor.toInt());
            emit dataChanged(indice, indice);
            return true;
        }
        if (campo == QLatin1String("Seleccionado") && rol == Qt::CheckStateRole) {
            // The checkbox writes through ponSeleccion so the document tracks the marked rows.
            m_doc.ponSeleccion(indice.row(), valor.toInt() == Qt::Checked);
            emit dataChanged(indice, indice);
            return true;
        }
    } catch (const ErrorDocumento &e) {
        // Without a handler the rejection is silent; the edit is refused either way.
        if (alRechazar)
            alRechazar(e.texto());
        return false;
    }
    // Columns not handled above, including the read-only ones, fall back to the base model.
    return MemTableModelo::setData(indice, valor, rol);
}

QVariant ModeloCambio::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    if (orientacion == Qt::Horizontal && rol == Qt::DisplayRole) {
        // La banda de la lista encima de sus tres columnas
        const int n = listaDe(seccion);
        const QString titulo = MemTableModelo::headerData(seccion, orientacion, rol).toString();
        // Fixed columns get a blank first line so every header has two lines and the same height.
        if (n < 0 || n >= m_doc.C())
            return QStringLiteral(" \n") + titulo;
        // Example: "Menudeo\nPrecio Sug." for a suggested-price column of a list named "Menudeo".
        return m_doc.listas()[std::size_t(n)].nombre + QLatin1Char('\n') + titulo;
    }
    if (orientacion == Qt::Horizontal && rol == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return MemTableModelo::headerData(seccion, orientacion, rol);
}

void ModeloCambio::refresca()
{
    // A full reset, since a tax toggle or a recalculation can change every price cell.
    beginResetModel();
    endResetModel();
}

// ------------------------------------------------------------------ ventana

TfCambio_precios::TfCambio_precios(Sesion &sesion, QWidget *padre)
    : QDialog(padre), m_s(sesion), m_doc(std::make_unique<DocumentoPrecios>(sesion))
{
    setWindowTitle(QStringLiteral("Cambio de precios"));
    // Settings are read before any column is built because the headers and the search query depend
    // on them.
    m_doc->leeAjustes();

    auto *barra = new QToolBar(this);
    // Helper that creates a text-only tool button and appends it to the toolbar in call order, so
    // call order sets the button layout.
    const auto boton = [this, barra](const QString &texto, const QString &ayuda) {
        auto *b = new QToolButton(this);
        b->setText(texto);
        b->setToolTip(ayuda);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        barra->addWidget(b);
        return b;
    };
    bNew = boton(QStringLiteral("Nuevo"), QStringLiteral("Limpiar la lista"));
    auto *etClave = new QLabel(QStringLiteral("&Clave:"), this);
    barra->addWidget(etClave);
    vClave2 = new QLineEdit(this);
    vClave2->setToolTip(QStringLiteral("Buscar por clave"));
    vClave2->setMaximumWidth(160);
    etClave->setBuddy(vClave2);
    barra->addWidget(vClave2);
    bBuscar = boton(QStringLiteral("Buscar"), QStringLiteral("Buscar artículos por clave o nombre"));
    bAddArts = boton(QStringLiteral("Artículos"), QString());
    barra->addSeparator();
    bSave = boton(QStringLiteral("Guardar"), QString());
    bAplica = boton(QStringLiteral("Aplicar"), QStringLiteral("Aplicar a precios en microsip"));
    bEliminar = boton(QStringLiteral("Eliminar"), QString());
    bCancel = boton(QString(), QStringLiteral("Cancelar"));
    bCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    bCancel->setToolButtonStyle(Qt::ToolButtonIconOnly);
    barra->addSeparator();
    vFormatos = new QComboBox(this);
    vFormatos->setToolTip(QStringLiteral("Formato de BarTender"));
    QAction *aFormatos = barra->addWidget(vFormatos);
    // The format picker appears only when the "Impresion" setting is "B"; the combo is filled
    // later in FormShow.
    aFormatos->setVisible(m_s.ajuste(QStringLiteral("Impresion")) == QLatin1String("B"));
    bMenu = boton(QString(), QString());
    bMenu->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    bMenu->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bMenu->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(bMenu);
    aImportar = menu->addAction(QStringLiteral("Importar"));
    bPrint = menu->addAction(QStringLiteral("Imprimir"));
    bPrint->setToolTip(QStringLiteral("Imprimir las etiquetas"));
    aRecalcular = menu->addAction(QStringLiteral("Recalcular precios sugeridos"));
    bMenu->setMenu(menu);
    chConImpto = new QCheckBox(QStringLiteral("Precios con impuestos  "), this);
    barra->addWidget(chConImpto);
    lbEstatus = new QLabel(this);
    QFont negrita = lbEstatus->font();
    negrita.setBold(true);
    lbEstatus->setFont(negrita);
    lbEstatus->setStyleSheet(QStringLiteral("color: navy;"));
    barra->addWidget(lbEstatus);
    btListaConf = boton(QStringLiteral("Lista de precios"), QString());

    Grid = new QTableView(this);
    modelo = new ModeloCambio(*m_doc, this);
    // Rejected cell edits are shown as information messages, not errors.
    modelo->alRechazar = [](const QString &t) { Mensaje(t, TituloAviso(), MsjInformacion); };
    Grid->setModel(modelo);
    // Ties the grid's selection to the model's current row.
    modelo->enlazaSeleccion(Grid->selectionModel());
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    Grid->verticalHeader()->setDefaultSectionSize(20);
    // The delegate reads m_busqueda, so search text set later highlights matches without
    // rebuilding the model.
    m_delegado = new DelegadoResaltado(&m_busqueda, Grid);
    Grid->setItemDelegate(m_delegado);
    Grid->installEventFilter(this);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    menuGrid = new QMenu(Grid);
    auto *aInv = menuGrid->addAction(QStringLiteral("Invertir selección"));
    aInv->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    auto *aTodo = menuGrid->addAction(QStringLiteral("Seleccionar todo"));
    aTodo->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
    auto *aNada = menuGrid->addAction(QStringLiteral("Quitar selección"));
    aNada->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // The shortcuts belong to the grid and fire only while the grid or a child has focus.
    for (QAction *a : {aInv, aTodo, aNada})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Grid->addActions({aInv, aTodo, aNada});
    // Modes for marcaVisibles: 2 inverts, 0 marks all, 1 clears all.
    connect(aInv, &QAction::triggered, this, [this] { marcaVisibles(2); });
    connect(aTodo, &QAction::triggered, this, [this] { marcaVisibles(0); });
    connect(aNada, &QAction::triggered, this, [this] { marcaVisibles(1); });
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { menuGrid->popup(Grid->viewport()->mapToGlobal(p)); });

    auto *abajo = new QHBoxLayout;
    rClave = new QRadioButton(QStringLiteral("Cla&ve"), this);
    rLinea = new QRadioButton(QStringLiteral("&Línea"), this);
    rNombre = new QRadioButton(QStringLiteral("&Nombre"), this);
    // Button ids 1 Clave, 2 Nombre, 3 Linea must match the mapping in DoIndexClick.
    auto *grupo = new QButtonGroup(this);
    grupo->addButton(rClave, 1);
    grupo->addButton(rNombre, 2);
    grupo->addButton(rLinea, 3);
    rNombre->setChecked(true);
    vBusca = new QLineEdit(this);
    abajo->addWidget(rClave);
    abajo->addWidget(rLinea);
    abajo->addWidget(rNombre);
    abajo->addWidget(vBusca, 1);

    auto *caja = new QVBoxLayout(this);
    caja->setContentsMargins(2, 2, 2, 2);
    caja->addWidget(barra);
    caja->addWidget(Grid, 1);
    caja->addLayout(abajo);

    // Mayúsculas en las cajas de texto
    for (QLineEdit *e : {vClave2, vBusca})
        connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            if (t != t.toUpper()) {
                const int p = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(p);
            }
        });
    // Ninguna excepción sale de un manejador
    const auto seguro = [this](void (TfCambio_precios::*f)()) {
        return [this, f] {
            try {
                (this->*f)();
            } catch (const std::exception &e) {
                QApplication::restoreOverrideCursor();
                errorBase(QStringLiteral("Ocurrió un error"), e);
            }
        };
    };
    connect(bNew, &QToolButton::clicked, this, seguro(&TfCambio_precios::bNewClick));
    connect(vClave2, &QLineEdit::returnPressed, this, seguro(&TfCambio_precios::vClave2Enter));
    connect(bBuscar, &QToolButton::clicked, this, seguro(&TfCambio_precios::bBuscarClick));
    auto *f4 = new QShortcut(QKeySequence(Qt::Key_F4), this);
    connect(f4, &QShortcut::activated, this, seguro(&TfCambio_precios::bBuscarClick));
    connect(bAddArts, &QToolButton::clicked, this, seguro(&TfCambio_precios::bAddArtsClick));
    connect(bSave, &QToolButton::clicked, this, seguro(&TfCambio_precios::bSaveClick));
    connect(bAplica, &QToolButton::clicked, this, seguro(&TfCambio_precios::bAplicaClick));
    connect(bEliminar, &QToolButton::clicked, this, seguro(&TfCambio_precios::bEliminarClick));
    connect(bCancel, &QToolButton::clicked, this, seguro(&TfCambio_precios::bCancelClick));
    connect(bPrint, &QAction::triggered, this, seguro(&TfCambio_precios::bPrintClick));
    connect(aImportar, &QAction::triggered, this, seguro(&TfCambio_precios::bImportarClick));
    connect(aRecalcular, &QAction::triggered, this, seguro(&TfCambio_precios::Recalcular));
    connect(btListaConf, &QToolButton::clicked, this, seguro(&TfCambio_precios::btListaConfClick));
    connect(chConImpto, &QCheckBox::toggled, this, seguro(&TfCambio_precios::chConImptoChange));
    connect(vBusca, &QLineEdit::textChanged, this, seguro(&TfCambio_precios::vBuscaChange));
    // The radio group passes its id, so it gets its own try/catch instead of the seguro wrapper.
    connect(grupo, &QButtonGroup::idClicked, this, [this](int tag) {
        try {
            DoIndexClick(tag);
        } catch (const std::exception &e) {
            errorBase(QStringLiteral("Ocurrió un error"), e);
        }
    });

    // Columns of the cached article list that bBuscarClick fills and the picker shows and marks.
    m_mArticulos.agregaCampo(QStringLiteral("clave"), TipoCampo::Texto, 35);
    m_mArticulos.agregaCampo(QStringLiteral("nombre"), TipoCampo::Texto, 100);
    m_mArticulos.agregaCampo(QStringLiteral("ID"), TipoCampo::Entero);
    m_mArticulos.agregaCampo(QStringLiteral("Activo"), TipoCampo::Booleano);
    m_mArticulos.abre();
    resize(1100, 600);
}

// Destroyed in the order the inline comment gives, so the view never reads a deleted document.
TfCambio_precios::~TfCambio_precios()
{
    // El modelo lee el documento: se suelta antes de que el documento se destruya y QDialog
    // oculte (y vuelva a medir) la rejilla
    if (Grid)
        Grid->setModel(nullptr);
}

// Document errors show their own text plus any detail after a blank line and ignore entrada;
// Firebird and other errors are prefixed with entrada.
void TfCambio_precios::errorBase(const QString &entrada, const std::exception &e)
{
    if (const auto *d = dynamic_cast<const ErrorDocumento *>(&e)) {
        Mensaje(d->detalle().isEmpty() ? d->texto() : d->texto() + QStringLiteral("\r\r") + d->detalle(),
                QStringLiteral("Error"), MsjError);
        return;
    }
    if (const auto *f = dynamic_cast<const ErrorFb *>(&e)) {
        Mensaje(entrada + QStringLiteral(":\r") + f->texto(), QStringLiteral("Error"), MsjError);
        return;
    }
    Mensaje(entrada + QStringLiteral(":\r") + QString::fromUtf8(e.what()), QStringLiteral("Error"), MsjError);
}

// Runs the startup only on the first show; later shows just call the base handler.
void TfCambio_precios::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_iniciado)
        return;
    try {
        FormShow();
    } catch (const std::exception &ex) {
        // A load failure is reported and the dialog stays open.
        errorBase(QStringLiteral("No fue posible abrir el documento"), ex);
    }
}

void TfCambio_precios::FormShow()
{
    // m_iniciado is set before any work, so a startup that throws is not repeated on the next
    // show.
    if (m_iniciado)
        return;
    m_iniciado = true;
    CreaColumnas();
    if (!Nuevo)
        CargaDocumento();
    // A new document starts listed as Pendiente; a loaded one takes the stored status.
    EstLsta = Nuevo ? EstatusCambio::Pendiente : m_doc->estatus();
    Estatus = m_doc->estatus();
    ponEstatus();
    rNombre->setChecked(true);
    // Searching starts by name, matching the checked radio button.
    DoIndexClick(2);
    ponPermisos();
    // Formatos de BarTender
    QString carpeta = m_s.ajuste(QStringLiteral("CarpetaFormatos"));
    if (!carpeta.isEmpty()) {
        QDir dir(carpeta);
        // Lists only .btw files sorted by name, showing names without extension; the first is
        // selected when any exist.
        for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.btw")}, QDir::Files, QDir::Name))
            vFormatos->addItem(f.completeBaseName());
        vFormatos->setCurrentIndex(vFormatos->count() > 0 ? 0 : -1);
    }
    vClave2->setFocus();
}

// For a new document, lists and header data come from nuevo(); for an existing one CargaDocumento
// rebuilds the columns again after loading.
void TfCambio_precios::CreaColumnas()
{
    // Sin listas, la lista de documentos ya avisó antes de abrir uno nuevo
    if (Nuevo)
        m_doc->nuevo();
    modelo->construye();
    anchos();
}

// Opens the document given by Folio under a wait cursor, restored on both success and failure.
void TfCambio_precios::CargaDocumento()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_doc->abre(Folio);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        // Rethrown so showEvent reports why the document could not be opened.
        throw;
    }
    QApplication::restoreOverrideCursor();
    // The loaded document brings its own lists, so the columns and widths are rebuilt.
    modelo->construye();
    anchos();
    if (m_doc->C() == 0)
        Mensaje(QStringLiteral("No tiene listas configuradas."), TituloAviso(), MsjInformacion);
}

void TfCambio_precios::anchos()
{
    // Widths for the six fixed columns; each list column gets 85.
    const int anchosFijos[] = {50, 110, 280, 120, 60, 80};
    for (int i = 0; i < modelo->columnCount(); ++i)
        Grid->setColumnWidth(i, i < 6 ? anchosFijos[i] : 85);
    // Tall enough for the two-line headers from headerData.
    Grid->horizontalHeader()->setMinimumHeight(40);
}

void TfCambio_precios::ponEstatus()
{
    // Cerrando is shown as Pendiente, so after a save the label does not show a separate closing
    // status.
    lbEstatus->setText(EstatusCambio::Leyenda(m_doc->estatus() == EstatusCambio::Cerrando ? EstatusCambio::Pendiente
                                                                                         : m_doc->estatus()));
}

void TfCambio_precios::ponPermisos()
{
    // Each Acceso bit enables one control; for example Acceso = 6 enables only bNew and bSave, and
    // 0 disables all seven.
    const auto bit = [this](quint32 valor) { return (Acceso & valor) != 0; };
    bNew->setEnabled(bit(2));
    bSave->setEnabled(bit(4));
    bAplica->setEnabled(bit(8));
    bCancel->setEnabled(bit(16));
    bPrint->setEnabled(bit(32));
    btListaConf->setEnabled(bit(128));
    bEliminar->setEnabled(bit(256));
}

void TfCambio_precios::muestraAvisos()
{
    const QStringList avisos = m_doc->tomaAvisos();
    if (avisos.isEmpty())
        return;
    // Shows at most ten warnings; with 13 the message lists ten and ends with "... y 3 más.".
    QStringList mostrados = avisos.mid(0, 10);
    if (avisos.size() > 10)
        mostrados << QStringLiteral("... y %1 más.").arg(avisos.size() - 10);
    Mensaje(QStringLiteral("Algunos precios sugeridos no se calcularon:\r\r") + mostrados.join(QStringLiteral("\r")),
            TituloAviso(), MsjInformacion);
}

void TfCambio_precios::bNewClick()
{
    // Asks only when the document has unsaved changes; any answer but IDYES keeps it.
    if (m_doc->modificado() &&
        Mensaje(QStringLiteral("Se perderán los cambios ¿Desea continuar?"), QStringLiteral("Nuevo"), MsjPreguntaNo) !=
            IDYES)
        return;
    // Signals are blocked so unchecking does not run chConImptoChange on the document being
    // discarded.
    chConImpto->blockSignals(true);
    chConImpto->setChecked(false);
    chConImpto->blockSignals(false);
    Nuevo = true;
    m_doc->nuevo(); // fecha, estatus, folio y bandas desde la configuración actual
    Estatus = m_doc->estatus();
    EstLsta = Estatus;
    // The new document may bring different lists, so columns and widths are rebuilt.
    modelo->construye();
    anchos();
    ponEstatus();
    vBusca->clear();
}

void TfCambio_precios::bSaveClick()
{
    // The checks run in order: nothing loaded, no marked rows, applied, cancelled, then the margin
    // confirmation; each stops the save with a message.
    if (mCamb().cantidad() == 0 && m_doc->ListaP().isEmpty()) {
        Mensaje(QStringLiteral("No hay datos para guardar."), QStringLiteral("Guardando"), MsjInformacion);
        return;
    }
    if (m_doc->renglonesMarcados() == 0) {
        Mensaje(QStringLiteral("No hay datos para aplicar."), QStringLiteral("Aplicando"), MsjInformacion);
        return;
    }
    if (m_doc->estatus() == EstatusCambio::Aplicada) {
        Mensaje(QStringLiteral("El documento está aplicado, no es posible guardar cambios."), TituloAviso(),
                MsjInformacion);
        return;
    }
    if (m_doc->estatus() == EstatusCambio::Cancelada) {
        Mensaje(QStringLiteral("El documento está cancelado."), TituloAviso(), MsjInformacion);
        return;
    }
    // The user can stop here after seeing prices below the list minimum margin.
    if (!ConfirmaMargenMinimo(*m_doc, QStringLiteral("guardar")))
        return; // no se escribe nada ni se toma folio
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_doc->GuardaDocumento();
    } catch (const ErrorDocumento &e) {
        QApplication::restoreOverrideCursor();
        // Only ErrorDocumento is caught here; other exceptions reach the seguro wrapper, which
        // restores the cursor itself.
        errorBase(QString(), e);
        return;
    }
    QApplication::restoreOverrideCursor();
    Mensaje(QStringLiteral("Los precios se han guardado correctamente."), TituloAviso(), MsjInformacion);
    Estatus = EstatusCambio::Cerrando;
    // Setting Cerrando before accept() makes puedeCerrar allow closing without asking.
    m_doc->ponEstatus(EstatusCambio::Cerrando);
    accept();
}

void TfCambio_precios::vClave2Enter()
{
    const QString clave = vClave2->text();
    if (EstaVacio(clave))
        return;
    // An id of 0 means the key was not found.
    const int id = m_doc->BuscaClave(clave);
    if (id == 0) {
        Mensaje(QStringLiteral("No se encontró el artículo con la clave: ") + clave, TituloAviso(), MsjInformacion);
    } else if (m_doc->AgregaArticulo(clave, id) == DocumentoPrecios::Alta::NoEncontrado) {
        Mensaje(QStringLiteral("No fue posible encontrar el artículo"), TituloAviso(), MsjInformacion);
    }
    // Warnings are shown whether or not the article was added.
    muestraAvisos();
    vClave2->setFocus();
}

void TfCambio_precios::bBuscarClick()
{
    // The article list is read from the database once per dialog and reused on later searches.
    if (!m_articulosLlenos) {
        // Uses the GET_ULTCOM_ART procedure for the last purchase cost when it exists, otherwise
        // the article column.
        const bool proc = ExisteProcedimiento(m_s.fbDatabase, m_s.fbViewTrans, QStringLiteral("GET_ULTCOM_ART"));
        Consulta q(m_s.fbDatabase, m_s.fbViewTrans);
        // The LEFT JOIN gives one row per key, so an article with several keys appears once per
        // key, and one with no key has an empty key.
        q.setSql(QStringLiteral("SELECT * from(\n"
                                "SELECT  clave_articulo, a.nombre art, a.articulo_id,\n") +
                 (proc ? QStringLiteral("(select costo_ultima_compra from get_ultcom_art(a.articulo_id)) "
                                        "costo_ultima_compra\n")
                       : QStringLiteral("a.costo_ultima_compra\n")) +
                 QStringLiteral("FROM articulos a\n"
                                "LEFT JOIN claves_articulos  c on c.articulo_id = a.articulo_id \n"
                                ")") +
                 (m_doc->ajustes().descCostoCero ? QStringLiteral("\nWHERE costo_ultima_compra>0") : QString()));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Change notices are suspended during the bulk fill and resumed on both success and
        // failure.
        m_mArticulos.suspendeAvisos();
        try {
            for (q.ejecuta(); !q.eof(); q.siguiente()) {
                m_mArticulos.agrega();
                m_mArticulos.asigna(QStringLiteral("clave"), q.campo(0).texto());
                m_mArticulos.asigna(QStringLiteral("nombre"), q.campo(1).texto());
                m_mArticulos.asigna(QStringLiteral("ID"), q.campo(2).entero());
                // Each loaded article starts unmarked; only key, name and id are kept, as the cost
                // is used only for the optional filter.
                m_mArticulos.asigna(QStringLiteral("Activo"), false);
                m_mArticulos.graba();
            }
        } catch (...) {
            m_mArticulos.reanudaAvisos();
            QApplication::restoreOverrideCursor();
            throw;
        }
        q.cierra();
        m_mArticulos.reanudaAvisos();
        QApplication::restoreOverrideCursor();
        m_articulosLlenos = true;
    }
    ListaColumnas() = {QStringLiteral("Activo,,Activo,50"), QStringLiteral("Clave,,Clave,100"),
                       QStringLiteral("Nombre,,Nombre,480")};
    // Only a result of 1 from the picker goes on to add articles.
    if (ListaMarcasP(m_mArticulos, QStringLiteral("Lista de artículos")) != 1)
        return;
    QList<DocumentoPrecios::Entrada> entradas;
    // The filter is removed so marked rows hidden by the picker's search are also collected.
    m_mArticulos.quitaFiltro();
    for (int i = 0; i < m_mArticulos.cantidad(); ++i)
        if (m_mArticulos.valorEn(i, QStringLiteral("Activo")).toBool())
            entradas.append({m_mArticulos.valorEn(i, QStringLiteral("clave")).toString(),
                             int(m_mArticulos.valorEn(i, QStringLiteral("ID")).toLongLong())});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_doc->AgregaArticulos(entradas);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    muestraAvisos();
}

void TfCambio_precios::bAddArtsClick()
{
    // Only an accepted dialog with cargarart set goes on to add articles.
    TfAddArticulos d(m_s.fbDatabase, m_s.fbViewTrans, RutaIni(), false, this);
    if (EjecutaDialogo(d) != QDialog::Accepted || !d.cargarart)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int cuantos = 0;
    try {
        // Miles de artículos: avance a la vista y la ventana sigue respondiendo
        DialogoAvance avance(this, QStringLiteral("Agregando artículos al documento..."),
                             QStringLiteral("Cambio de precios"), false);
        const auto avanza = avance.funcion();
        // Returns how many articles were added; the callback forwards each progress step to the
        // dialog.
        cuantos = m_doc->AgregaFiltro(d.filtro(), d.usarCosto(), d.costoGeneral(),
                                      [&avanza](int hechos, int total) { avanza(hechos, total); });
    } catch (const ErrorDocumento &e) {
        QApplication::restoreOverrideCursor();
        Mensaje(e.texto(), TituloAviso(), MsjInformacion);
        return;
    } catch (const ErrorFb &e) {
        QApplication::restoreOverrideCursor();
        Mensaje(QStringLiteral("No fue posible agregar los artículos del filtro:\r") + e.texto(),
                QStringLiteral("Error 2"), MsjError);
        return;
    }
    QApplication::restoreOverrideCursor();
    // Moves the cursor to the first row before reporting the count.
    mCamb().primero();
    // The message depends on the count: none, one, or the number, for example "Se agregaron 25
    // artículos".
    Mensaje(cuantos == 0   ? QStringLiteral("No se encontraron artículos con el criterio seleccionado")
            : cuantos == 1 ? QStringLiteral("Se agregó un artículo")
                           : QStringLiteral("Se agregaron %1 artículos").arg(cuantos),
            TituloAviso(), MsjInformacion);
    muestraAvisos();
}

void TfCambio_precios::chConImptoChange()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (chConImpto->isChecked()) {
        // Los impuestos de todos los renglones, en pocas sentencias
        QList<DocumentoPrecios::Entrada> sinUso;
        // Tax mode is set first so the loaded taxes are used by the display.
        m_doc->ponConImpuestos(true);
        QList<int> ids;
        // Ids are gathered with the filter removed so every row gets its taxes, not only the
        // visible ones.
        mCamb().quitaFiltro();
        for (int i = 0; i < mCamb().cantidad(); ++i)
            ids << int(mCamb().valorEn(i, QStringLiteral("Articulo_id")).toLongLong());
        // The search filter removed above is put back from the current search text.
        m_doc->ponBusqueda(m_doc->campoBusqueda(), vBusca->text());
        for (int id : ids)
            m_doc->impuestos(id);
    } else {
        m_doc->ponConImpuestos(false);
    }
    // Resets the view either way, since every shown price changes with the tax mode.
    modelo->refresca();
    QApplication::restoreOverrideCursor();
}

void TfCambio_precios::DoIndexClick(int tag)
{
    // Ids map 1 to Clave, 3 to Linea and anything else to Nombre.
    const QString campo = tag == 1 ? QStringLiteral("Clave") : tag == 3 ? QStringLiteral("Linea")
                                                                        : QStringLiteral("Nombre");
    // Clearing with signals blocked keeps vBuscaChange from running with the previous field.
    vBusca->blockSignals(true);
    vBusca->clear();
    vBusca->blockSignals(false);
    m_doc->ponBusqueda(campo, QString());
    m_busqueda.ponTexto(QString());
    // The delegate highlights matches only in the column of the chosen field.
    m_delegado->ponColumnaBusqueda(modelo->columnaDeCampo(campo));
    Grid->viewport()->update();
}

void TfCambio_precios::vBuscaChange()
{
    // The same text filters the document and drives the highlighting, so they always match.
    m_doc->ponBusqueda(m_doc->campoBusqueda(), vBusca->text());
    m_busqueda.ponTexto(vBusca->text());
    Grid->viewport()->update();
}

void TfCambio_precios::Recalcular()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A failure restores the cursor and is rethrown to the seguro wrapper; on success the view
        // is reset and warnings shown.
        m_doc->Recalcula();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    modelo->refresca();
    muestraAvisos();
}

void TfCambio_precios::marcaVisibles(int modo)
{
    // The current row is remembered and restored after the pass.
    const int actual = mCamb().recno();
    for (int i = 0; i < mCamb().cantidad(); ++i) {
        const bool v = mCamb().valorEn(i, QStringLiteral("Seleccionado")).toBool();
        // Mode 0 marks every row, 1 clears every row, and 2 flips each row from its own current
        // value.
        m_doc->ponSeleccion(i, modo == 0 ? true : modo == 1 ? false : !v);
    }
    if (actual >= 0)
        mCamb().irAFila(actual);
}

bool TfCambio_precios::puedeCerrar()
{
    // Asks only for a pending document with changes; any other status closes without asking.
    if (Estatus == EstatusCambio::Pendiente && m_doc->modificado())
        return Mensaje(QStringLiteral("Se perderán los cambios ¿Desea salir?"), QStringLiteral("Salir"),
                       MsjPreguntaNo) == IDYES;
    return true;
}

void TfCambio_precios::closeEvent(QCloseEvent *e)
{
    // The window close button and Escape, which goes through reject(), both ask through
    // puedeCerrar.
    if (!puedeCerrar()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TfCambio_precios::reject()
{
    if (puedeCerrar())
        QDialog::reject();
}

bool TfCambio_precios::eventFilter(QObject *o, QEvent *e)
{
    if (o == Grid && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Delete removes the selected rows and is consumed, so the view never sees the key; other
        // keys pass on.
        if (k->key() == Qt::Key_Delete) {
            // Los renglones elegidos se quitan sin preguntar
            QList<int> filas;
            for (const QModelIndex &i : Grid->selectionModel()->selectedRows())
                filas << i.row();
            m_doc->quitaRenglones(filas);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
