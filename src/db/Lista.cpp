/*
 * Implements a modal pick list over a MemTable, driven by column descriptions
 * "field,searchField,option,width" stored in a shared static list. TFListaBase builds the grid, a
 * search box and one radio button per searchable column. FormShow sorts by the chosen field and
 * installs a row filter. Each keystroke in the search box refreshes the filter and the highlight
 * delegate. TFLista is the read-only variant, and ListaSimple runs it and moves the table to the
 * accepted row.
 */
#include "db/Lista.h"

#include "common/Dialogos.h"
#include "db/MemTable.h"
#include "db/MemTableModelo.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
QString S(const char *t)
{
    return QString::fromUtf8(t);
}
} // namespace

ColumnaLista ColumnaLista::lee(const QString &descripcion)
{
    // Splitting on commas means no part can contain a comma. Exactly four parts are required, and
    // anything else throws std::invalid_argument, which ListaSimple does not catch.
    const QStringList p = descripcion.split(QLatin1Char(','));
    if (p.size() != 4)
        throw std::invalid_argument("descripción de columna sin sus tres comas: " + descripcion.toStdString());
    ColumnaLista c;
    c.campo = p[0].trimmed();
    const QString busca = p[1].trimmed();
    // An empty search part falls back to the field itself, and "-" clears it. Example:
    // "NAME,,&Name,0" gives field NAME, search field NAME, option "&Name", title "Name" and width
    // 100.
    c.campoBusqueda = busca.isEmpty() ? c.campo : busca == QLatin1String("-") ? QString() : busca;
    c.opcion = p[2].trimmed().isEmpty() ? c.campo : p[2].trimmed();
    c.titulo = QString(c.opcion).remove(QLatin1Char('&'));
    const QString ancho = p[3].trimmed();
    if (ancho.isEmpty()) {
        c.ancho = 100;
    } else {
        bool ok = false;
        const int n = ancho.toInt(&ok);
        if (!ok)
            throw std::invalid_argument("ancho de columna no entero: " + descripcion.toStdString());
        // 0 or an empty part means the default width of 100. -1 means width 0, which TFLista uses
        // to hide the column.
        c.ancho = n == 0 ? 100 : n == -1 ? 0 : n;
    }
    return c;
}

QStringList &ListaColumnas()
{
    // Function-local static shared by every caller. It must be filled before ListaSimple runs and
    // is read again on each call.
    static QStringList lista;
    return lista;
}

// ---------------------------------------------------------------- TFListaBase

TFListaBase::TFListaBase(MemTable &tabla, bool marcas, QWidget *padre)
    : QDialog(padre, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_marcas(marcas), m_tabla(tabla)
{
    Grid = new QTableView(this);
    m_modelo = new MemTableModelo(&m_tabla, this);
    Grid->setModel(m_modelo);
    m_modelo->enlazaSeleccion(Grid->selectionModel());
    m_delegado = new DelegadoResaltado(&m_busqueda, Grid);
    Grid->setItemDelegate(m_delegado);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);

    vBusca = new QLineEdit(this);
    rgBusqueda = new QGroupBox(S("Búsqueda rápida"), this);
    m_rejillaOpciones = new QGridLayout(rgBusqueda);
    m_opciones = new QButtonGroup(this);
    bAceptar = new QPushButton(S("&Aceptar"), this);
    bAceptar->setDefault(true);
    bCancelar = new QPushButton(S("Ca&ncelar"), this);

    auto *abajo = new QHBoxLayout;
    auto *busqueda = new QVBoxLayout;
    busqueda->addWidget(vBusca);
    busqueda->addWidget(rgBusqueda);
    abajo->addLayout(busqueda, 1);
    auto *botones = new QVBoxLayout;
    botones->addWidget(bAceptar);
    botones->addWidget(bCancelar);
    botones->addStretch();
    abajo->addLayout(botones);
    auto *vb = new QVBoxLayout(this);
    vb->addWidget(Grid, 1);
    vb->addLayout(abajo);

    connect(bAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(vBusca, &QLineEdit::textChanged, this, &TFListaBase::busca);
    connect(Grid, &QAbstractItemView::doubleClicked, this, &TFListaBase::aceptaSiSePuede);
    // Clicking another search option while the dialog is visible reruns FormShow, which resorts
    // the table and rebinds the filter to the new field.
    connect(m_opciones, &QButtonGroup::idClicked, this, [this](int) {
        if (isVisible())
            FormShow();
    });
    // Lets the search box steer the grid with the navigation keys; see eventFilter.
    vBusca->installEventFilter(this);
    resize(360, 420);
}

TFListaBase::~TFListaBase()
{
    // The table outlives the dialog, so the filter is removed here and the model detached before
    // the dialog's children are destroyed.
    quitaFiltro();
    Grid->setModel(nullptr);
}

void TFListaBase::quitaFiltro()
{
    if (!m_filtroPuesto)
        return;
    m_filtroPuesto = false;
    // Keeps the current row selected after unfiltering by going back to its mark. A null mark
    // leaves the position to the table.
    const MemTable::Marca actual = m_tabla.marca();
    m_tabla.quitaFiltro();
    if (actual)
        m_tabla.irA(actual);
}

void TFListaBase::ponColumnas(const QList<ColumnaLista> &columnas, int indice)
{
    // Opciones de búsqueda y ancho: en las de marcas la primera (la casilla) no cuenta
    for (QAbstractButton *b : m_opciones->buttons()) {
        m_opciones->removeButton(b);
        delete b;
    }
    m_camposBusqueda.clear();
    int suma = 0;
    const int desde = m_marcas ? 1 : 0;
    // In mark mode column 0 is the checkbox, so it adds neither width nor a search option. Button
    // ids are indices into m_camposBusqueda.
    for (int i = desde; i < columnas.size(); ++i) {
        const ColumnaLista &c = columnas[i];
        suma += c.ancho + 1;
        if (!c.buscable())
            continue;
        auto *r = new QRadioButton(c.opcion, rgBusqueda);
        m_opciones->addButton(r, int(m_camposBusqueda.size()));
        m_camposBusqueda << c.campoBusqueda;
    }
    const int n = int(m_camposBusqueda.size());
    for (int i = 0; i < n; ++i)
        m_rejillaOpciones->addWidget(m_opciones->button(i), 0, i);
    ponColumnasRejilla(columnas);

    // Example: widths 100, 150 and 80 give 333 plus 45, so 378. The minimum is 360, and the result
    // is capped at the screen's available width before centring.
    int ancho = qMax(suma + 45, 360);
    if (const QScreen *pantalla = QApplication::primaryScreen())
        ancho = qMin(ancho, pantalla->availableGeometry().width());
    m_anchoDialogo = ancho;
    resize(ancho, height());
    if (const QScreen *pantalla = QApplication::primaryScreen()) {
        const QRect g = pantalla->availableGeometry();
        move(g.left() + (g.width() - ancho) / 2, g.top() + qMax(0, (g.height() - height()) / 2));
    }

    if (indice < 0 || indice >= n)
        indice = n == 0 ? -1 : n == 1 ? 0 : 1;
    m_conBusqueda = n > 0;
    vBusca->setEnabled(m_conBusqueda);
    vBusca->setVisible(m_conBusqueda);
    rgBusqueda->setVisible(m_conBusqueda);
    if (indice >= 0)
        m_opciones->button(indice)->setChecked(true);
}

int TFListaBase::opcionElegida() const
{
    return m_opciones->checkedId();
}

void TFListaBase::eligeOpcion(int i)
{
    if (QAbstractButton *b = m_opciones->button(i)) {
        b->setChecked(true);
        if (isVisible())
            FormShow();
    }
}

int TFListaBase::columnaDeCampo(const QString &campo) const
{
    return m_modelo->columnaDeCampo(campo);
}

void TFListaBase::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TFListaBase::FormShow()
{
    {
        // Blocks textChanged so clearing the box does not run busca before the search field is set
        // up.
        const QSignalBlocker b(vBusca);
        vBusca->clear();
    }
    m_busqueda.ponTexto(QString());
    if (m_conBusqueda && opcionElegida() >= 0) {
        CurrentField = m_camposBusqueda.value(opcionElegida());
        FieldIndex = m_tabla.indiceCampo(CurrentField);
        if (FieldIndex >= 0)
            m_tabla.ordenaPor(CurrentField);
        m_delegado->ponColumnaBusqueda(columnaDeCampo(CurrentField));
        // The filter is installed once. Because the lambda captures the column by value, busca
        // reinstalls it with the current FieldIndex, and that happens through the busca call
        // below.
        if (!m_filtroPuesto && FieldIndex >= 0) {
            m_filtroPuesto = true;
            const int campo = FieldIndex;
            m_tabla.ponFiltro([this, campo](const FilaMem &f) {
                return m_busqueda.vacia() || m_busqueda.coincide(f.valor(campo).toString());
            });
        }
    } else {
        vBusca->hide();
        rgBusqueda->hide();
        m_delegado->ponColumnaBusqueda(-1);
    }
    if (bAceptar->isEnabled())
        bAceptar->setFocus();
    busca(QString());
    // Focus ends on the search box when it is usable, otherwise on the grid.
    if (vBusca->isVisible() && vBusca->isEnabled())
        vBusca->setFocus();
    else
        Grid->setFocus();
    if (m_marcas && m_tabla.activa())
        m_tabla.primero();
}

void TFListaBase::busca(const QString &texto)
{
    m_busqueda.ponTexto(texto);
    if (m_filtroPuesto) {
        // El campo del filtro puede cambiar con la opción: se vuelve a poner
        const int campo = FieldIndex;
        m_tabla.ponFiltro([this, campo](const FilaMem &f) {
            return m_busqueda.vacia() || m_busqueda.coincide(f.valor(campo).toString());
        });
    }
    // In single-choice mode Accept is enabled only while the table is active and reports rows. In
    // mark mode it stays as it is.
    if (!m_marcas)
        bAceptar->setEnabled(m_tabla.activa() && m_tabla.cantidad() > 0);
    // Repaints so the delegate redraws the highlighted matches for the new text.
    Grid->viewport()->update();
}

void TFListaBase::mueve(int delta)
{
    if (!m_tabla.activa() || m_tabla.cantidad() == 0)
        return;
    // A negative record number is treated as row 0. Example: from row 3 of 10, PageDown (+14) is
    // clamped to row 9.
    const int actual = qMax(0, m_tabla.recno());
    m_tabla.irAFila(qBound(0, actual + delta, m_tabla.cantidad() - 1));
}

void TFListaBase::aceptaSiSePuede()
{
    if (bAceptar->isEnabled())
        accept();
}

bool TFListaBase::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == vBusca && evento->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(evento);
        // These keys are consumed so the line edit does not also act on them; for example, Home
        // and End do not move the text cursor. Every other key is passed on normally.
        switch (k->key()) {
        case Qt::Key_Up:
            mueve(-1);
            return true;
        case Qt::Key_Down:
            mueve(1);
            return true;
        case Qt::Key_PageUp:
            mueve(-14);
            return true;
        case Qt::Key_PageDown:
            mueve(14);
            return true;
        case Qt::Key_Home:
            if (m_tabla.activa() && m_tabla.cantidad() > 0)
                m_tabla.primero();
            return true;
        case Qt::Key_End:
            if (m_tabla.activa() && m_tabla.cantidad() > 0)
                m_tabla.ultimo();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

// ---------------------------------------------------------------- TFLista

TFLista::TFLista(MemTable &tabla, QWidget *padre) : TFListaBase(tabla, false, padre)
{
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TFLista::ponColumnasRejilla(const QList<ColumnaLista> &columnas)
{
    QList<MemTableModelo::Columna> c;
    for (const ColumnaLista &col : columnas)
        c.append({col.campo, col.titulo, false, {}});
    m_modelo->ponColumnas(c);
    for (int i = 0; i < columnas.size(); ++i) {
        Grid->setColumnWidth(i, columnas[i].ancho);
        // A width of 0 (from -1 in the description) hides the column while keeping it in the
        // model.
        Grid->setColumnHidden(i, columnas[i].ancho == 0);
    }
}

int ListaSimple(MemTable &tabla, const QString &titulo, const QString &, int, int indice)
{
    // With no column descriptions the dialog is not shown and the result counts as cancelled (2).
    // The second and third parameters are ignored.
    if (ListaColumnas().isEmpty())
        return 2;
    QList<ColumnaLista> columnas;
    for (const QString &e : ListaColumnas())
        columnas.append(ColumnaLista::lee(e));
    TFLista d(tabla, QApplication::activeWindow());
    d.ponColumnas(columnas, indice);
    d.setWindowTitle(titulo);
    const bool ok = EjecutaDialogo(d) == QDialog::Accepted;
    // The row is taken from the filtered view and applied before the filter is removed.
    // quitaFiltro then keeps that row through its mark.
    if (ok && d.Grid->currentIndex().isValid())
        tabla.irAFila(d.Grid->currentIndex().row());
    d.quitaFiltro();
    return ok ? 1 : 2;
}
