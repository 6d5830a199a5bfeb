/*
 * Builds the label-printing window: a two-row toolbar over a grid that shows the rows of the
 * batch's in-memory table through ModeloLote, while LoteEtiquetas does the database and pricing
 * work. The constructor wires buttons, menus and table signals. The first show runs FormShow,
 * which reads the settings, fills the key-role and price-list pickers, applies the permission bits
 * and builds the columns. Closing either picker rebuilds the column set and empties the batch, so
 * the price and key columns match the lists chosen. In unregistered-article mode the grid is typed
 * into directly, and Enter walks the cells and appends rows; in the other mode articles enter by
 * key lookup.
 */
#include "labels/col_Cenefa.h"

#include "app/Sesion.h"
#include "common/ComboMarcas.h"
#include "common/FormatoNumero.h"
#include "common/Mensaje.h"
#include "db/MemTable.h"
#include "db/Registro.h"
#include "db/fbError.h"
#include "labels/Impresion.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Converts a UTF-8 literal to QString so the accented Spanish texts display correctly.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Etiquetas: caja de números de 1 a 9999
class DelegadoCantidad : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Every editor opened in the labels column is a spin box bounded to 1..9999, so a zero or
    // negative label count cannot be typed.
    QWidget *createEditor(QWidget *padre, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *s = new QSpinBox(padre);
        s->setRange(1, 9999);
        return s;
    }
};

// Precios: se editan como texto y se guardan exactos (nunca por un número de punto flotante)
class DelegadoPrecio : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *padre, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QLineEdit(padre);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Accepts up to nine integer digits and an optional dot with up to four decimals. For
        // example "1234.5678" passes, while a comma or a fifth decimal is refused as it is typed.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(S("\\d{0,9}([.]\\d{0,4})?")), e));
        return e;
    }
    void setEditorData(QWidget *editor, const QModelIndex &indice) const override
    {
        const QVariant v = indice.data(Qt::DisplayRole);
        // The displayed text can carry thousands separators from the money formatter. The commas
        // are removed so "1,250.00" opens as "1250.00" and passes the validator.
        static_cast<QLineEdit *>(editor)->setText(v.toString().remove(QLatin1Char(',')));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *modelo, const QModelIndex &indice) const override
    {
        bool ok = false;
        // The text goes straight to Moneda instead of through a double. When deTexto reports
        // failure, setData is not called and the cell keeps its previous value.
        const Moneda m = Moneda::deTexto(static_cast<QLineEdit *>(editor)->text().trimmed(), &ok);
        if (ok)
            modelo->setData(indice, QVariant::fromValue(m), Qt::EditRole);
    }
};

// Builds a text-only tool button; the tooltip is empty when no help text is given.
QToolButton *Boton(QWidget *padre, const QString &texto, const QString &ayuda = {})
{
    auto *b = new QToolButton(padre);
    b->setText(texto);
    b->setToolTip(ayuda);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Permisos del módulo 90 (bit n-1 = botón en el lugar n)
constexpr quint32 kAgregar = 1u << 1;
// Bit 0 is not tested anywhere in this file. kAgregar (bit 1) gates key entry, search, the article
// filter, changed prices and the no-label checkbox in FormShow, and each mask below gates one more
// control there.
constexpr quint32 kColectora = 1u << 2;
constexpr quint32 kExcel = 1u << 3;
constexpr quint32 kImprimir = 1u << 4;
constexpr quint32 kNoRegistrados = 1u << 5;

} // namespace

// ---------------------------------------------------------------- ModeloLote

Qt::ItemFlags ModeloLote::flags(const QModelIndex &indice) const
{
    // When a predicate is set and rejects the column, the cell loses both the editable and the
    // checkable flags, so checkboxes in that column cannot be toggled either. With no predicate,
    // the base flags stand.
    Qt::ItemFlags f = MemTableModelo::flags(indice);
    if (indice.isValid() && editable && !editable(indice.column()))
        f &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    return f;
}

QVariant ModeloLote::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    // Only horizontal headers from section primeraCentrada onward are centered; lower sections
    // keep the base model's alignment.
    if (orientacion == Qt::Horizontal && rol == Qt::TextAlignmentRole && seccion >= primeraCentrada)
        return int(Qt::AlignCenter);
    return MemTableModelo::headerData(seccion, orientacion, rol);
}

QVariant ModeloLote::data(const QModelIndex &indice, int rol) const
{
    // When aviso returns text for a row, every cell of that row gets the text as its tooltip and a
    // tinted background. An empty text falls through to the base model's data.
    if ((rol == Qt::BackgroundRole || rol == Qt::ToolTipRole) && aviso && indice.isValid()) {
        const QString texto = aviso(indice.row());
        if (!texto.isEmpty())
            return rol == Qt::ToolTipRole ? QVariant(texto) : QVariant(QColor(0xf9, 0xd6, 0xcf));
    }
    return MemTableModelo::data(indice, rol);
}

// ---------------------------------------------------------------- Tfcol_Cenefa

Tfcol_Cenefa::Tfcol_Cenefa(Sesion &sesion, QWidget *padre) : TMForm(padre), m_sesion(&sesion)
{
    // Tag 90 ties the form to module 90, whose permission masks are defined above.
    Tag = 90;
    setWindowTitle(S("Imprimir etiquetas"));
    CustomTitle = S("Etiquetas");

    // Creación: procedimiento de precios ligado a la base de la empresa y rol de la clave
    m_lote =
        std::make_unique<LoteEtiquetas>(m_sesion->fbDatabase, m_sesion->fbViewTrans, m_sesion->registro(), RutaIni());

    auto *barra = new QWidget(this);
    barra->setWindowTitle(S("Etiquetas"));
    auto *renglones = new QVBoxLayout(barra);
    renglones->setContentsMargins(2, 2, 2, 2);
    renglones->setSpacing(2);
    auto *hb = new QHBoxLayout;
    hb->setContentsMargins(0, 0, 0, 0);
    bNuevo = Boton(barra, S("Nuevo"), S("Limpiar la lista"));
    bNuevo->setShortcut(QKeySequence(S("Alt+N")));
    auto *lClave = new QLabel(S("&Clave:"), barra);
    vClave = new QLineEdit(barra);
    vClave->setToolTip(S("Buscar por clave"));
    vClave->setMinimumWidth(vClave->fontMetrics().horizontalAdvance(S("00000000000000000000")) + 16); // 20 caracteres
    lClave->setBuddy(vClave);
    bBuscar = Boton(barra, S("Buscar"), S("Buscar artículos por clave o nombre"));
    bArticulos = Boton(barra, S("Artículos"));
    cbPrecio = new ComboMarcas(S("< Seleccione una lista >"), S(", "), barra);
    cbPrecio->setToolTip(S("Precio"));
    cbClaves = new ComboMarcas(S("< Seleccione una lista >"), S(", "), barra);
    cbClaves->setToolTip(S("Claves"));
    cbFormato = new QComboBox(barra);
    cbFormato->setToolTip(S("Formato de BarTender"));
    cbFormato->hide();
    bColectora = Boton(barra, S("Colectora"), S("Cargar de la colectora"));
    bImprimir = Boton(barra, S("Imprimir"), S("Imprimir las etiquetas"));
    bHoja = Boton(barra, S("Hoja de cálculo"));
    // InstantPopup makes a click open the import/export menu at once; the button has no action of
    // its own.
    bHoja->setPopupMode(QToolButton::InstantPopup);
    auto *menuHoja = new QMenu(bHoja);
    menuHoja->addAction(S("Importar"), this, &Tfcol_Cenefa::ImportaExcel);
    menuHoja->addAction(S("Exportar"), this, &Tfcol_Cenefa::ExportaLista);
    bHoja->setMenu(menuHoja);
    bExcel = Boton(barra, S("Excel"));
    bExcel->hide();
    bDocumentos = Boton(barra, S("Documentos"));
    bDocumentos->setPopupMode(QToolButton::InstantPopup);
    auto *menuDoc = new QMenu(bDocumentos);
    menuDoc->addAction(S("Texto"), this, &Tfcol_Cenefa::ImportaTexto);
    menuDoc->addAction(S("Inventario"), this, &Tfcol_Cenefa::ImportaEntrada);
    bDocumentos->setMenu(menuDoc);
    chNoRegistrados = new QCheckBox(S("Artículos no registrados."), barra);
    bPreciosCambiados = Boton(barra, S("Precios cambiados"),
                              S("Artículos cuyo precio cambió desde que se imprimió su etiqueta"));
    chSinEtiqueta = new QCheckBox(S("Incluir artículos sin etiqueta impresa"), barra);
    chSinEtiqueta->setToolTip(S("\"Precios cambiados\" agrega también los artículos que nunca se imprimieron"));
    // Teclas de los botones
    bBuscar->setShortcut(QKeySequence(S("Alt+B")));
    bArticulos->setShortcut(QKeySequence(S("Alt+A")));
    bColectora->setShortcut(QKeySequence(S("Alt+L")));
    bImprimir->setShortcut(QKeySequence(S("Alt+P")));

    hb->addWidget(bNuevo);
    hb->addWidget(lClave);
    hb->addWidget(vClave);
    hb->addWidget(bBuscar);
    hb->addWidget(bArticulos);
    hb->addWidget(bPreciosCambiados);
    hb->addWidget(bColectora);
    hb->addWidget(bImprimir);
    hb->addWidget(bHoja);
    hb->addWidget(bExcel);
    hb->addWidget(bDocumentos);
    hb->addStretch();
    // Segundo renglón: listas de precios y claves, y el modo (en una pantalla de 1280 no cabe en uno)
    auto *hb2 = new QHBoxLayout;
    hb2->addWidget(new QLabel(S("Precio"), barra));
    hb2->addWidget(cbPrecio, 1);
    hb2->addWidget(new QLabel(S("Claves"), barra));
    hb2->addWidget(cbClaves, 1);
    hb2->addWidget(cbFormato);
    hb2->addWidget(chNoRegistrados);
    hb2->addWidget(chSinEtiqueta);
    hb2->addStretch(1);
    renglones->addLayout(hb);
    renglones->addLayout(hb2);

    Grid = new QTableView(this);
    modelo = new ModeloLote(&mArt(), this);
    // Editability is decided per column on every flags call. Selection, labels, discount and extra
    // are always editable. Key and article are editable only in unregistered mode, and points
    // never. Any later column is treated as price n = c - ColExtra and needs n within the chosen
    // lists plus the cached rule. With two lists, column ColExtra+3 gives n = 3 and stays
    // read-only, so the key columns after the prices are read-only too.
    modelo->editable = [this](int c) {
        const bool sinRegistro = m_lote->sinRegistro();
        switch (c) {
        case ColImprimir:
        case ColEtiquetas:
        case ColDescuento:
        case ColExtra:
            return true;
        case ColClave:
        case ColArticulo:
            return sinRegistro;
        case ColPuntos:
            return false;
        default:
            break;
        }
        const int n = c - ColExtra; // precio n
        return n >= 1 && n <= int(m_lote->tIDPrecio.size()) && precioEditable(n);
    };
    // The per-row warning from the batch drives the tinted background and tooltip in
    // ModeloLote::data.
    modelo->aviso = [this](int fila) { return m_lote->AvisoPrecio(fila); };
    Grid->setModel(modelo);
    modelo->enlazaSeleccion(Grid->selectionModel());
    Grid->setItemDelegateForColumn(ColEtiquetas, new DelegadoCantidad(Grid));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // AnyKeyPressed lets typing into a selected cell start editing at once, without a double-click
    // or F2.
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid filter handles Ctrl+Delete, Enter in unregistered mode, and focus entering an empty
    // grid.
    Grid->installEventFilter(this);
    menuGrid = new QMenu(this);
    aSeleccionarTodo = menuGrid->addAction(S("Seleccionar todo"), this, &Tfcol_Cenefa::SeleccionaTodo);
    aQuitarSeleccion = menuGrid->addAction(S("Quitar selección"), this, &Tfcol_Cenefa::QuitaSeleccion);
    aInvertirSeleccion = menuGrid->addAction(S("Invertir selección"), this, &Tfcol_Cenefa::InvierteSeleccion);
    // The request position is in viewport coordinates, so it is mapped to global coordinates
    // before the menu pops up.
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { menuGrid->popup(Grid->viewport()->mapToGlobal(p)); });

    auto *vb = new QVBoxLayout(this);
    vb->setContentsMargins(0, 0, 0, 0);
    vb->addWidget(barra);
    vb->addWidget(Grid);

    // Clave en mayúsculas
    connect(vClave, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Setting the uppercased text moves the cursor to the end, so the position is saved and
        // restored. textEdited fires only for user edits, so this setText does not trigger it
        // again.
        const int pos = vClave->cursorPosition();
        vClave->setText(t.toUpper());
        vClave->setCursorPosition(pos);
    });
    vClave->installEventFilter(this);
    connect(bNuevo, &QToolButton::clicked, this, &Tfcol_Cenefa::LimpiaLote);
    connect(bBuscar, &QToolButton::clicked, this, &Tfcol_Cenefa::Buscar);
    connect(bArticulos, &QToolButton::clicked, this, &Tfcol_Cenefa::AgregaPorFiltro);
    connect(bPreciosCambiados, &QToolButton::clicked, this, &Tfcol_Cenefa::CargaPreciosCambiados);
    connect(bColectora, &QToolButton::clicked, this, &Tfcol_Cenefa::LeeColectora);
    // Printing first asks about marked rows with a zero price; answering anything but yes cancels
    // the print.
    connect(bImprimir, &QToolButton::clicked, this, [this] {
        if (ConfirmaPreciosCero())
            ImprimeEtiquetas(*m_sesion, *m_lote, this);
    });
    connect(bExcel, &QToolButton::clicked, this, &Tfcol_Cenefa::ExportaLista);
    // Picker changes take effect only when the list closes, not on each mark.
    connect(cbPrecio, &ComboMarcas::cerrada, this, &Tfcol_Cenefa::CierraPrecio);
    connect(cbClaves, &ComboMarcas::cerrada, this, &Tfcol_Cenefa::CierraClaves);
    connect(chNoRegistrados, &QCheckBox::clicked, this, &Tfcol_Cenefa::CambiaModo);

    // Regla del precio al cambiar de renglón; Descuento visible al grabar uno con descuento
    connect(&mArt(), &MemTable::filaActualCambiada, this, [this](int) { AplicaReglaPrecio(); });
    // Both inserts and edits are checked, so the first saved row with a discount reveals the
    // Descuento column.
    connect(&mArt(), &MemTable::insertada, this, &Tfcol_Cenefa::revisaDescuento);
    connect(&mArt(), &MemTable::cambiada, this, &Tfcol_Cenefa::revisaDescuento);

    // Columns are built once here from the initial batch state, so the grid has its fixed columns
    // before FormShow reads the settings.
    ponColumnas();
    Inicializa();
}

Tfcol_Cenefa::~Tfcol_Cenefa()
{
    // Nada de la ventana toca el lote mientras se destruye
    m_cerrando = true;
    Grid->removeEventFilter(this);
    vClave->removeEventFilter(this);
    disconnect(&mArt(), nullptr, this, nullptr);
    // El modelo deja de ver la tabla antes de que el lote la libere
    Grid->setModel(nullptr);
    // The model is a child of this window. Without this delete it would die only in the base
    // destructor, which runs after m_lote and its table have already been destroyed.
    delete modelo;
    modelo = nullptr;
}

// Factory that hands the form to callers as a TMForm.
TMForm *CreaCol_Cenefa(Sesion &sesion, QWidget *padre)
{
    return new Tfcol_Cenefa(sesion, padre);
}

void Tfcol_Cenefa::showEvent(QShowEvent *e)
{
    TMForm::showEvent(e);
    // m_iniciada limits FormShow to the first show; later shows leave the batch and the pickers as
    // they are.
    if (!m_iniciada) {
        m_iniciada = true;
        FormShow();
    }
}

void Tfcol_Cenefa::FormShow()
{
    LoteEtiquetas &l = *m_lote;
    // Both exits restore the cursor. The error path restores it before the message, so the dialog
    // appears with the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        mArt().abre();
        vClave->setFocus();
        // The configuration must be read before the cfg fields used below.
        l.LeeConfiguracion();

        // Roles de clave y listas de precios con lo elegido antes
        QList<ComboMarcas::Elemento> roles;
        for (const auto &e : l.CargaRolesClave())
            roles.append({e.id, e.nombre, e.marcado});
        cbClaves->ponElementos(roles);
        QList<ComboMarcas::Elemento> listas;
        int ancho = 0;
        for (const auto &e : l.CargaListasPrecio()) {
            listas.append({e.id, e.nombre, e.marcado});
            ancho = qMax(ancho, cbPrecio->fontMetrics().horizontalAdvance(e.nombre));
        }
        cbPrecio->ponElementos(listas);
        // The drop-down view is widened to the longest list name plus 200 pixels, so long names
        // are not cut off when the list opens.
        cbPrecio->view()->setMinimumWidth(ancho + 200); // la lista desplegada

        // Modo: sin el permiso siempre artículos registrados (el ajuste no se toca)
        l.Artnagreg = l.cfg.Artnagreg;
        if (Acceso & kNoRegistrados) {
            chNoRegistrados->setEnabled(true);
            chNoRegistrados->show();
        } else {
            chNoRegistrados->hide();
            l.Artnagreg = S("N");
        }
        // The checkbox follows the effective mode, which is already forced to registered when the
        // permission is missing.
        chNoRegistrados->setChecked(l.sinRegistro());

        const bool agregar = Acceso & kAgregar;
        vClave->setEnabled(agregar);
        bBuscar->setEnabled(agregar);
        bArticulos->setEnabled(agregar);
        bPreciosCambiados->setEnabled(agregar);
        chSinEtiqueta->setEnabled(agregar);
        bColectora->setEnabled(Acceso & kColectora);
        bExcel->setEnabled(Acceso & kExcel);
        bImprimir->setEnabled(Acceso & kImprimir);
        // Only the exact value "N" makes a picker read-only; any other value, empty included,
        // leaves it selectable.
        cbPrecio->ponSoloLectura(l.cfg.SeleccionarPrecio == QLatin1String("N"));
        cbClaves->ponSoloLectura(l.cfg.SeleccionarClave == QLatin1String("N"));

        LlenaFormatos();
        l.precSP = l.cfg.precSP;
        // Key ids and names are rebuilt from the picker's marks before ArmaCampos, so the key
        // columns built there match the picker.
        l.tIDClaves.clear();
        l.tNomClaves.clear();
        for (int i = 0; i < cbClaves->cantidad(); ++i)
            if (cbClaves->marcado(i)) {
                l.tIDClaves << QString::number(cbClaves->id(i));
                l.tNomClaves << cbClaves->nombre(i);
            }
        // Order: the batch fields and grid columns are built first, then the batch is emptied for
        // the new structure, then the branch is read.
        ArmaCampos();
        l.Limpia();
        l.LeeSucursal();
    } catch (const ErrorFb &e) {
        QApplication::restoreOverrideCursor();
        Mensaje(S("No se pudo preparar la ventana de etiquetas.\r") + e.texto(), TituloAviso(), MsjError);
        return;
    }
    QApplication::restoreOverrideCursor();
}

void Tfcol_Cenefa::LlenaFormatos()
{
    cbFormato->clear();
    QString carpeta = m_lote->cfg.CarpetaFmt;
    // A trailing backslash is removed before the folder check. An empty or missing folder leaves
    // the combo empty and returns early.
    if (carpeta.endsWith(QLatin1Char('\\')))
        carpeta.chop(1);
    if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir())
        return;
    const QFileInfoList archivos = QDir(carpeta).entryInfoList({S("*.btw")}, QDir::Files, QDir::Name);
    for (const QFileInfo &f : archivos)
        cbFormato->addItem(f.completeBaseName());
    const int i = cbFormato->findText(m_lote->cfg.Fmt);
    // The configured format is selected when found; otherwise the first entry is selected.
    cbFormato->setCurrentIndex(i >= 0 ? i : 0);
}

void Tfcol_Cenefa::ArmaCampos()
{
    m_lote->ArmaCampos();
    ponColumnas();
}

void Tfcol_Cenefa::ponColumnas()
{
    const LoteEtiquetas &l = *m_lote;
    auto dosDecimales = [](const QVariant &v) {
        // An invalid value shows empty; anything else is shown with two decimals, so 5 becomes
        // "5.00".
        return v.isValid() ? QString::number(v.toDouble(), 'f', 2) : QString();
    };
    auto moneda = [](const QVariant &v) {
        if (!v.isValid() || v.isNull())
            return QString();
        // A Moneda is formatted from its exact value; any other type goes through a double.
        return v.userType() == qMetaTypeId<Moneda>() ? FormatoNumero(v.value<Moneda>(), 2)
                                                     : FormatoNumero(v.toDouble(), 2);
    };
    // The order of these seven columns is what the Col* constants index, and price n is placed at
    // ColExtra + n right after them, with the key columns after the prices.
    QList<MemTableModelo::Columna> c = {
        {S("imprimir"), S("Imprimir"), true, {}},         {S("clave"), S("Clave"), true, {}},
        {S("articulo"), S("Artículo"), true, {}},         {S("cantidad"), S("Etiquetas"), true, {}},
        {S("dscto"), S("Descuento"), true, dosDecimales}, {S("Puntos"), S("Puntos"), false, {}},
        {S("Localizacion"), S("Campo extra"), true, {}},
    };
    const int N = int(l.tIDPrecio.size());
    // El título dice qué precio es: con impuestos y, salvo "Precio promo", con la política de descuento
    const QString queEs = l.precSP ? S(" (con IVA)") : S(" (con IVA y descuento)");
    for (int n = 1; n <= N; ++n)
        c.append({S("Precio%1").arg(n), S("P%1: %2").arg(n).arg(l.tNomPrecio[n - 1]) + queEs, true, moneda});
    for (int n = 1; n <= l.tIDClaves.size(); ++n)
        c.append({S("Clave%1").arg(n), S("C%1: %2").arg(n).arg(l.tNomClaves.value(n - 1)), false, {}});
    modelo->ponColumnas(c);
    // Las columnas de precios se editan con el delegado de importes exactos
    auto *precio = Grid->findChild<QStyledItemDelegate *>(S("delegadoPrecio"), Qt::FindDirectChildrenOnly);
    if (!precio) {
        precio = new DelegadoPrecio(Grid);
        precio->setObjectName(S("delegadoPrecio"));
    }
    for (int i = 0; i < modelo->columnCount(); ++i) {
        // Columns that are no longer prices, for example after removing a list, get the default
        // delegate back.
        if (i > ColExtra && i <= ColExtra + N)
            Grid->setItemDelegateForColumn(i, precio);
        else if (Grid->itemDelegateForColumn(i) == precio)
            Grid->setItemDelegateForColumn(i, nullptr);
    }
    // LastPrecIndex marks the last price column (ColExtra + 2 with two lists), or -1 with no
    // lists; enterEnRejilla compares against it.
    LastPrecIndex = N > 0 ? ColExtra + N : -1;
    AjustaColumnas();
    AplicaVisibilidad();
    AplicaReglaPrecio();
}

void Tfcol_Cenefa::AjustaColumnas()
{
    // Cada columna a lo ancho de su título y su contenido; la clave cabe un código de 13 dígitos
    const QFontMetrics fm(Grid->font());
    const QFontMetrics fmTitulo(Grid->horizontalHeader()->font());
    const int margen = 24;
    for (int i = 0; i < modelo->columnCount(); ++i) {
        // Each column is as wide as the larger of its content and its title, with 24 pixels of
        // margin on the title width.
        const int titulo = fmTitulo.horizontalAdvance(modelo->headerData(i, Qt::Horizontal).toString()) + margen;
        Grid->resizeColumnToContents(i);
        int ancho = qMax(Grid->columnWidth(i), titulo);
        // The key column always fits a 13-digit code. The article column is clamped between the
        // width of a medium-length name and 420 pixels.
        if (i == ColClave)
            ancho = qMax(ancho, fm.horizontalAdvance(S("0000000000000")) + margen);
        else if (i == ColArticulo)
            ancho = qBound(fm.horizontalAdvance(S("Artículo de nombre mediano")), ancho, 420);
        Grid->setColumnWidth(i, ancho);
    }
}

void Tfcol_Cenefa::AplicaVisibilidad()
{
    const LoteEtiquetas &l = *m_lote;
    const bool sinRegistro = l.sinRegistro();
    // Discount shows only once a discounted row has been seen. Points hide in unregistered mode or
    // without points, the extra field shows only in unregistered mode, and prices hide in it.
    Grid->setColumnHidden(ColDescuento, !m_verDescuento);
    Grid->setColumnHidden(ColPuntos, sinRegistro || !l.ConPuntos);
    Grid->setColumnHidden(ColExtra, !sinRegistro);
    for (int n = 1; n <= l.tIDPrecio.size(); ++n)
        Grid->setColumnHidden(ColExtra + n, sinRegistro);
}

void Tfcol_Cenefa::revisaDescuento(int posicion)
{
    // This only ever reveals the column. Once it is shown it stays shown until CambiaModo switches
    // to unregistered mode and resets the flag.
    if (m_verDescuento || m_lote->sinRegistro() || !mArt().activa())
        return;
    if (mArt().valorEn(posicion, S("dscto")).toDouble() > 0) {
        m_verDescuento = true;
        Grid->setColumnHidden(ColDescuento, false);
    }
}

bool Tfcol_Cenefa::precioEditable(int n) const
{
    // Out-of-range positions return false, including any position before AplicaReglaPrecio has
    // filled the cache.
    return n >= 1 && size_t(n) <= m_precioEditable.size() && m_precioEditable[size_t(n - 1)];
}

void Tfcol_Cenefa::AplicaReglaPrecio()
{
    const int N = int(m_lote->tIDPrecio.size());
    // The editable predicate runs on every flags call, so the batch's rule is cached per price.
    // The cache is refreshed on row changes, after adds and after the columns are rebuilt.
    m_precioEditable.assign(size_t(N), false);
    for (int n = 1; n <= N; ++n)
        m_precioEditable[size_t(n - 1)] = m_lote->PrecioEditable(n);
}

bool Tfcol_Cenefa::AgregaArticulo(const QString &clave, int id, int cantidad)
{
    // The row count from before the add tells a new row apart from a call that added no row.
    const int antes = mArt().activa() ? mArt().cantidad() : 0;
    LoteEtiquetas::Aviso aviso;
    bool ok = false;
    try {
        ok = m_lote->AgregaArticulo(clave, id, cantidad, &aviso);
    } catch (const std::exception &e) {
        // If the add throws while a row is being inserted, the pending insert is cancelled so the
        // table is not left in insert state.
        if (mArt().estado() == MemTable::Estado::Insertando)
            mArt().cancela();
        aviso = {S("No se pudo agregar el artículo.\r") + QString::fromUtf8(e.what()), true};
    }
    // The batch's message is shown only on failure; esError chooses between the error and the
    // information icon.
    if (!ok && !aviso.texto.isEmpty())
        Mensaje(aviso.texto, TituloAviso(), aviso.esError ? MsjError : MsjInformacion);
    // The price warning is taken and shown whether or not the add succeeded.
    const QString avisoPrecio = m_lote->tomaAvisoPrecio();
    if (!avisoPrecio.isEmpty())
        Mensaje(avisoPrecio, TituloAviso(), MsjAdvertencia);
    AplicaReglaPrecio();
    // Un renglón nuevo sin precio se avisa al agregarlo (queda marcado en la rejilla)
    if (ok && mArt().cantidad() > antes) {
        if (antes < 200) // con pocos renglones las columnas siguen a su contenido
            AjustaColumnas();
        const int fila = mArt().recno();
        const QString aviso = m_lote->AvisoPrecio(fila);
        if (!aviso.isEmpty())
            Mensaje(S("Se agregó \"%1\".\r%2.").arg(mArt().valorEn(fila, S("articulo")).toString(), aviso),
                    TituloAviso(), MsjAdvertencia);
    }
    return ok;
}

bool Tfcol_Cenefa::ConfirmaPreciosCero()
{
    // Only the first ten names are listed. With 13 zero-price rows, ten names appear followed by
    // "... y 3 más".
    const QStringList ceros = m_lote->ArticulosPrecioCero();
    if (ceros.isEmpty())
        return true;
    QStringList lista = ceros.mid(0, 10);
    if (ceros.size() > 10)
        lista << S("... y %1 más").arg(ceros.size() - 10);
    const QString texto =
        (ceros.size() == 1 ? S("Un artículo marcado para imprimir tiene precio cero (descontinuado o sin precio en la "
                               "lista):")
                           : S("%1 artículos marcados para imprimir tienen precio cero (descontinuados o sin precio "
                               "en la lista):")
                                 .arg(ceros.size())) +
        S("\r\r") + lista.join(S("\r")) + S("\r\r¿Desea imprimir sus etiquetas con precio $0.00?");
    // Returns true only when the user answers yes.
    return Mensaje(texto, S("Imprimir"), MsjPreguntaNo) == IDYES;
}

bool Tfcol_Cenefa::AgregaNoRegistrado(const QString &clave, const QString &nombre, const QString &extra,
                                      const QString &cantidad)
{
    LoteEtiquetas::Aviso aviso;
    // Unlike AgregaArticulo, any message is informational and exceptions are not caught here.
    const bool ok = m_lote->AgregaNoRegistrado(clave, nombre, extra, cantidad, &aviso);
    if (!ok && !aviso.texto.isEmpty())
        Mensaje(aviso.texto, TituloAviso(), MsjInformacion);
    AplicaReglaPrecio();
    return ok;
}

// Returns 0 when nothing is found or on an error. larga is set only for ErrorEtiquetas, so the
// caller skips its own not-found message in that case.
int Tfcol_Cenefa::BuscaIdPorClave(const QString &clave, bool *larga)
{
    try {
        return m_lote->BuscaIdPorClave(clave);
    } catch (const ErrorEtiquetas &e) {
        if (larga)
            *larga = true;
        Mensaje(e.texto(), TituloAviso(), MsjInformacion);
    } catch (const ErrorFb &e) {
        Mensaje(S("No se pudo buscar el artículo.\r") + e.texto(), TituloAviso(), MsjError);
    }
    return 0;
}

void Tfcol_Cenefa::ClaveEnter()
{
    const QString clave = vClave->text();
    // In unregistered mode the key box only informs the user; rows are typed in the grid instead.
    if (m_lote->sinRegistro()) {
        Mensaje(S("Tiene activa la configuración para articulos no registrados."), TituloAviso(), MsjInformacion);
    } else {
        bool larga = false;
        const int id = BuscaIdPorClave(clave, &larga);
        if (id != 0)
            AgregaArticulo(clave, id, 1);
        else if (!larga)
            Mensaje(S("No se encontró el artículo con la clave: ") + clave, TituloAviso(), MsjInformacion);
    }
    // La clave queda escrita y seleccionada: el siguiente escaneo la reemplaza
    vClave->setFocus();
    vClave->selectAll();
}

void Tfcol_Cenefa::Buscar()
{
    BuscaArticulos();
}

void Tfcol_Cenefa::NoDisponible()
{
    Mensaje(S("Función no disponible todavía."), TituloAviso(), MsjInformacion);
}

namespace {
// Ids y nombres de lo marcado en una lista
void Marcados(const ComboMarcas &lista, QStringList &ids, QStringList &nombres)
{
    ids.clear();
    nombres.clear();
    for (int i = 0; i < lista.cantidad(); ++i)
        if (lista.marcado(i)) {
            ids << QString::number(lista.id(i));
            nombres << lista.nombre(i);
        }
}
} // namespace

void Tfcol_Cenefa::CierraPrecio()
{
    // The guard ignores a picker closing while the window is being destroyed.
    if (m_cerrando)
        return;
    // Marcados overwrites the batch's price lists in place, then the structure is rebuilt from
    // them.
    Marcados(*cbPrecio, m_lote->tIDPrecio, m_lote->tNomPrecio);
    CambiaEstructura();
}

void Tfcol_Cenefa::CierraClaves()
{
    if (m_cerrando)
        return;
    Marcados(*cbClaves, m_lote->tIDClaves, m_lote->tNomClaves);
    CambiaEstructura();
}

void Tfcol_Cenefa::CambiaEstructura()
{
    try {
        // Rebuilding the columns always empties the batch, even when it fails, so no row keeps
        // values for the old column layout.
        ArmaCampos();
        m_lote->Limpia();
    } catch (const ErrorFb &e) {
        m_lote->Limpia();
        Mensaje(S("No se pudieron preparar los campos de las etiquetas.\r") + e.texto(), TituloAviso(), MsjError);
    }
}

void Tfcol_Cenefa::agregaRenglonEscrito()
{
    MemTable &t = mArt();
    // The new row is marked to print with one label and saved at once; the cursor moves to its key
    // cell for typing.
    t.agrega();
    t.asigna(S("imprimir"), true);
    t.asigna(S("cantidad"), 1);
    t.graba();
    const QModelIndex i = modelo->index(t.recno(), ColClave);
    Grid->setCurrentIndex(i);
    Grid->setFocus();
}

void Tfcol_Cenefa::LimpiaLote()
{
    // In registered mode the list is cleared only after a yes. In unregistered mode it is cleared
    // without asking and a blank row is started.
    if (!m_lote->sinRegistro()) {
        if (Mensaje(S("¿Desea limpiar la lista de artículos?"), S("Limpiar"), MsjPregunta) == IDYES) {
            mArt().cierra();
            mArt().abre();
        }
        return;
    }
    mArt().cierra();
    mArt().abre();
    agregaRenglonEscrito();
}

void Tfcol_Cenefa::CambiaModo(bool sinRegistro)
{
    LoteEtiquetas &l = *m_lote;
    if (sinRegistro)
        Mensaje(S("Se iniciara nuevo documento con la configuración de artículos no registrados en Microsip."),
                TituloAviso(), MsjInformacion);
    else
        Mensaje(S("Se iniciara nuevo documento con la configuración de artículos registrados en Microsip."),
                TituloAviso(), MsjInformacion);
    // Switching modes always empties the list. If saving the setting fails, the in-memory mode has
    // still changed.
    mArt().cierra();
    mArt().abre();
    l.Artnagreg = sinRegistro ? S("S") : S("N");
    try {
        l.ajustes().escribe(S("Art s/ registro"), l.Artnagreg);
    } catch (const ErrorFb &e) {
        Mensaje(S("No se pudo guardar el ajuste.\r") + e.texto(), TituloAviso(), MsjError);
    }
    if (sinRegistro)
        m_verDescuento = false;
    chNoRegistrados->setChecked(sinRegistro);
    AplicaVisibilidad();
}

void Tfcol_Cenefa::recorreSeleccion(int modo)
{
    MemTable &t = mArt();
    if (!t.activa() || t.cantidad() == 0)
        return;
    // Mode 0 marks every row, 1 unmarks every row and 2 inverts each row. Table notices are
    // suspended during the loop, and the saved bookmark puts the cursor back afterwards.
    const MemTable::Marca actual = t.marca();
    t.suspendeAvisos();
    for (t.primero(); !t.eof(); t.siguiente()) {
        t.edita();
        t.asigna(S("imprimir"), modo == 0 ? true : modo == 1 ? false : !t.booleano(S("imprimir")));
        t.graba();
    }
    t.reanudaAvisos();
    t.irA(actual);
}

void Tfcol_Cenefa::SeleccionaTodo()
{
    recorreSeleccion(0);
}
void Tfcol_Cenefa::QuitaSeleccion()
{
    recorreSeleccion(1);
}
void Tfcol_Cenefa::InvierteSeleccion()
{
    recorreSeleccion(2);
}

void Tfcol_Cenefa::keyReleaseEvent(QKeyEvent *e)
{
    // F4 acts on key release and ignores auto-repeat. It is consumed even when Buscar is disabled.
    if (e->key() == Qt::Key_F4 && !e->isAutoRepeat()) {
        if (bBuscar->isEnabled())
            bBuscar->click();
        e->accept();
        return;
    }
    TMForm::keyReleaseEvent(e);
}

bool Tfcol_Cenefa::enterEnRejilla()
{
    const QModelIndex actual = Grid->currentIndex();
    const int ultima = modelo->rowCount() - 1;
    // Enter on the last row's last price column appends a blank row instead of moving.
    if (actual.isValid() && actual.row() == ultima && LastPrecIndex >= 0 && actual.column() == LastPrecIndex) {
        agregaRenglonEscrito();
        return true;
    }
    // Siguiente celda visible
    int c = actual.isValid() ? actual.column() + 1 : 0;
    int f = actual.isValid() ? actual.row() : 0;
    while (c < modelo->columnCount() && Grid->isColumnHidden(c))
        ++c;
    if (c >= modelo->columnCount()) {
        c = 0;
        ++f;
        while (c < modelo->columnCount() && Grid->isColumnHidden(c))
            ++c;
    }
    if (f <= ultima)
        Grid->setCurrentIndex(modelo->index(f, c));
    return true;
}

bool Tfcol_Cenefa::eventFilter(QObject *objeto, QEvent *evento)
{
    // During destruction events go straight to the base filter, so no handler touches the batch.
    if (m_cerrando)
        return TMForm::eventFilter(objeto, evento);
    if (objeto == vClave && evento->type() == QEvent::FocusIn) {
        // Como en el programa original: al volver el foco la clave queda toda seleccionada
        const auto razon = static_cast<QFocusEvent *>(evento)->reason();
        // Mouse focus is excluded so a click can place the caret. The select-all is deferred to
        // the event loop so it runs after the line edit's own focus handling.
        if (razon != Qt::MouseFocusReason)
            QTimer::singleShot(0, vClave, [this] { vClave->selectAll(); });
    }
    if (objeto == vClave && evento->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(evento);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            ClaveEnter();
            return true; // la tecla no sigue
        }
    }
    if (objeto == Grid) {
        if (evento->type() == QEvent::KeyRelease) {
            const auto *k = static_cast<QKeyEvent *>(evento);
            // Ctrl+Delete acts on key release and moves the table cursor to the grid's current row
            // before deleting it. The key is consumed even when there is no valid row.
            if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
                const QModelIndex i = Grid->currentIndex();
                if (i.isValid() && mArt().irAFila(i.row()))
                    mArt().borra();
                return true;
            }
        } else if (evento->type() == QEvent::KeyPress) {
            const auto *k = static_cast<QKeyEvent *>(evento);
            // Enter is taken over only in unregistered mode; in registered mode the grid handles
            // it normally.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && m_lote->sinRegistro())
                return enterEnRejilla();
        } else if (evento->type() == QEvent::FocusIn) {
            // Focus entering an empty grid in unregistered mode starts the first blank row, so
            // there is always a row to type into.
            if (m_lote->sinRegistro() && mArt().activa() && mArt().cantidad() == 0)
                agregaRenglonEscrito();
        }
    }
    return TMForm::eventFilter(objeto, evento);
}
