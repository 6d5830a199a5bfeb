/*
 * Lets the user pick an inventory entry document by period or folio. A period choice (day, week of
 * the current year, month or year) goes through periodo into a date range. BuscaEntradas then runs
 * the reusable documents query into mFacturas, which the upper grid shows through MemTableModelo.
 * Changes of the current row in mFacturas call CargaDetalle, which loads that document's lines
 * into mDetalle once per document id. Text in the folio box filters mFacturas, arrow and page keys
 * in the box move the current row, and aceptar leaves the chosen document as the current row of
 * mFacturas. m_llenando stops detail loads while the document table is being refilled.
 */
#include "labels/cmp_buscacompra.h"

#include "common/FechaUtil.h"
#include "common/FormatoNumero.h"
#include "common/Mensaje.h"
#include "common/Util.h"
#include "db/MemTableModelo.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Builds a QString from a UTF-8 literal, for captions, field names and SQL.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}
} // namespace

SemanasAnio ArmaSemanas(int anio)
{
    SemanasAnio s;
    QDate d(anio, 1, 1);
    // Numbering starts at the first Sunday of anio, which is kept as FechaBase.
    while (d.dayOfWeek() != Qt::Sunday)
        d = d.addDays(1);
    s.FechaBase = d;
    // A week is listed while its inicio still falls in anio. Each label is a two-digit number plus
    // its short start and end dates, so n=3 gives "03: ", then its dates.
    for (int n = 1; s.inicio(n - 1).year() == anio; ++n)
        s.elementos << S("%1: %2 - %3")
                           .arg(n, 2, 10, QLatin1Char('0'))
                           .arg(FechaTextoCorta(s.inicio(n - 1)), FechaTextoCorta(s.fin(n - 1)));
    return s;
}

int SemanasAnio::semanaDe(const QDate &fecha) const
{
    // Linear search over the listed weeks. A date that falls in none of them gives 0, so the combo
    // falls back to the first week.
    for (int i = 0; i < elementos.size(); ++i)
        if (fecha >= inicio(i) && fecha <= fin(i))
            return i;
    return 0;
}

Tfcmp_buscacompra::Tfcmp_buscacompra(Conexion &base, Transaccion &lectura, QWidget *padre, const QDate &hoy)
    : QDialog(padre), m_base(base), m_lectura(lectura)
{
    setWindowTitle(S("Entradas de inventario"));
    // Both tables get their fields before abre(), and are opened before the models that read them
    // are created.
    mFacturas.agregaCampo(S("CONSECUTIVO"), TipoCampo::Entero);
    mFacturas.agregaCampo(S("FOLIO"), TipoCampo::Texto, 9);
    mFacturas.agregaCampo(S("FECHA"), TipoCampo::FechaHora);
    mFacturas.agregaCampo(S("CONCEPTO"), TipoCampo::Texto, 50);
    mFacturas.agregaCampo(S("ALMACEN"), TipoCampo::Texto, 50);
    mDetalle.agregaCampo(S("CONSECUTIVO"), TipoCampo::Entero);
    mDetalle.agregaCampo(S("CLAVE"), TipoCampo::Texto, 50);
    mDetalle.agregaCampo(S("IDARTICULO"), TipoCampo::Entero);
    mDetalle.agregaCampo(S("NOMBREART"), TipoCampo::Texto, 50);
    mDetalle.agregaCampo(S("UNIDADES"), TipoCampo::Moneda);
    mDetalle.agregaCampo(S("COSTO"), TipoCampo::Moneda);
    mFacturas.abre();
    mDetalle.abre();

    gridDocs = new QTableView(this);
    m_modDocs = new MemTableModelo(&mFacturas, this);
    // The folio is shown through FolioNormal, and the date without its time part.
    m_modDocs->ponColumnas({
        {S("FOLIO"), S("Folio"), false, [](const QVariant &v) { return FolioNormal(v.toString()); }},
        {S("FECHA"), S("Fecha"), false, [](const QVariant &v) { return FechaTexto(v.toDateTime().date()); }},
        {S("CONCEPTO"), S("Concepto"), false, {}},
        {S("ALMACEN"), S("Almacen"), false, {}},
    });
    gridDocs->setModel(m_modDocs);
    m_modDocs->enlazaSeleccion(gridDocs->selectionModel());
    gridDet = new QTableView(this);
    m_modDet = new MemTableModelo(&mDetalle, this);
    m_modDet->ponColumnas({
        {S("CLAVE"), S("Clave"), false, {}},
        {S("NOMBREART"), S("Artículo"), false, {}},
        {S("UNIDADES"), S("Unidades"), false,
         [](const QVariant &v) { return FormatoNumero(v.value<Moneda>(), 0); }},
    });
    gridDet->setModel(m_modDet);
    // Both grids are read-only and select whole single rows.
    for (QTableView *g : {gridDocs, gridDet}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
    }
    gridDet->horizontalHeader()->setStretchLastSection(false);
    gridDet->setColumnWidth(1, 260);

    auto *lBusca = new QLabel(S("&Buscar Folio:"), this);
    vBusca = new QLineEdit(this);
    lBusca->setBuddy(vBusca);

    auto *pestanas = new QTabWidget(this);
    auto *pagina = new QWidget(pestanas);
    pestanas->addTab(pagina, S("Fecha factura"));
    rFecha = new QRadioButton(S("Por Fec&ha:"), pagina);
    rSemana = new QRadioButton(S("Por &Semana:"), pagina);
    rMes = new QRadioButton(S("por &Mes:"), pagina);
    rAnio = new QRadioButton(S("por &Año:"), pagina);
    auto *grupo = new QButtonGroup(this);
    // One button group makes the four period options exclusive and gives a single signal for any
    // of them.
    for (QRadioButton *r : {rFecha, rSemana, rMes, rAnio})
        grupo->addButton(r);
    dtpFecha = new QDateEdit(hoy, pagina);
    dtpFecha->setCalendarPopup(true);
    dtpFecha->setDisplayFormat(S("dd/MM/yyyy"));
    cbSemana = new QComboBox(pagina);
    cbMes = new QComboBox(pagina);
    for (int m = 1; m <= 12; ++m)
        cbMes->addItem(MesLargo(m));
    spAnioMes = new QSpinBox(pagina);
    spAnio = new QSpinBox(pagina);
    for (QSpinBox *s : {spAnioMes, spAnio}) {
        // Both year boxes are limited to 1990..9999 and start at the current year.
        s->setRange(1990, 9999);
        s->setValue(hoy.year());
    }
    // Month combo indexes are 0-based, so index = month - 1; periodo adds 1 back.
    cbMes->setCurrentIndex(hoy.month() - 1);
    auto *gp = new QGridLayout(pagina);
    gp->addWidget(rFecha, 0, 0);
    gp->addWidget(dtpFecha, 0, 1);
    gp->addWidget(rSemana, 1, 0);
    gp->addWidget(cbSemana, 1, 1, 1, 3);
    gp->addWidget(rMes, 2, 0);
    gp->addWidget(cbMes, 2, 1);
    gp->addWidget(new QLabel(S("Año"), pagina), 2, 2);
    gp->addWidget(spAnioMes, 2, 3);
    gp->addWidget(rAnio, 3, 0);
    gp->addWidget(spAnio, 3, 1);

    bAceptar = new QPushButton(S("&Aceptar"), this);
    bAceptar->setDefault(true);
    bCancelar = new QPushButton(S("&Cancelar"), this);

    auto *izq = new QVBoxLayout;
    auto *busca = new QHBoxLayout;
    busca->addWidget(lBusca);
    busca->addWidget(vBusca);
    izq->addLayout(busca);
    izq->addWidget(pestanas);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(bAceptar);
    botones->addWidget(bCancelar);
    izq->addLayout(botones);
    auto *arriba = new QHBoxLayout;
    arriba->addLayout(izq);
    arriba->addWidget(gridDocs, 1);
    auto *vb = new QVBoxLayout(this);
    vb->addLayout(arriba, 1);
    vb->addWidget(gridDet, 1);
    resize(820, 560);

    // Semanas del año en curso, una vez
    m_semanas = ArmaSemanas(hoy.year());
    FechaBase = m_semanas.FechaBase;
    cbSemana->addItems(m_semanas.elementos);
    // The current week is preselected, and the week option is the default period.
    cbSemana->setCurrentIndex(m_semanas.semanaDe(hoy));
    rSemana->setChecked(true);

    // Both queries are built once and reused, with their parameters rebound on each search or
    // detail load.
    m_qDocs = std::make_unique<Consulta>(m_base, m_lectura);
    m_qDocs->agrega(S("select c.docto_in_id consecutivo, c.folio folio, c.fecha ,pto.nombre concepto, a.nombre almacen"));
    m_qDocs->agrega(S("from doctos_in c"));
    m_qDocs->agrega(S("  join conceptos_in pto on c.CONCEPTO_IN_ID=pto.CONCEPTO_IN_ID"));
    m_qDocs->agrega(S("  join almacenes a on c.ALMACEN_ID=a.ALMACEN_ID"));
    m_qDocs->agrega(S("where c.fecha between :fecha1 and :fecha2"));
    m_qDocs->agrega(S("and c.naturaleza_concepto = 'E'"));
    // Las entradas canceladas no se listan
    m_qDocs->agrega(S("and coalesce(c.cancelado, 'N') <> 'S'"));
    m_qDocs->agrega(S("order by c.fecha, c.folio"));
    m_qDet = std::make_unique<Consulta>(m_base, m_lectura);
    m_qDet->agrega(S("select  DIN.docto_in_det_id,DIN.CLAVE_ARTICULO clave,DIN.ARTICULO_ID idart,ART.nombre "
                     "nombreart,DIN.unidades uni,DIN.costo_unitario costo"));
    m_qDet->agrega(S("from doctos_in_det DIN"));
    m_qDet->agrega(S("JOIN ARTICULOS ART ON DIN.articulo_id = ART.articulo_id"));
    m_qDet->agrega(S("WHERE  DOCTO_IN_ID = :ID_DOC"));
    m_qDet->agrega(S("ORDER BY DIN.docto_in_det_id"));

    // Value changes made during setup, or while the dialog is hidden, do not search. showEvent
    // runs the first search.
    const auto busqueda = [this] {
        if (isVisible())
            BuscaEntradas();
    };
    connect(grupo, &QButtonGroup::buttonClicked, this, busqueda);
    connect(cbSemana, &QComboBox::activated, this, busqueda);
    connect(cbMes, &QComboBox::activated, this, busqueda);
    connect(spAnioMes, &QSpinBox::valueChanged, this, busqueda);
    connect(spAnio, &QSpinBox::valueChanged, this, busqueda);
    connect(dtpFecha, &QDateEdit::dateChanged, this, busqueda);
    // Uppercases typed text while keeping the caret in place. textEdited fires only for user
    // edits, so this setText does not re-enter; textChanged still fires and filters.
    connect(vBusca, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = vBusca->cursorPosition();
        vBusca->setText(t.toUpper());
        vBusca->setCursorPosition(pos);
    });
    connect(vBusca, &QLineEdit::textChanged, this, &Tfcmp_buscacompra::busca);
    // Both row moves and table resets reload the detail, except during a refill.
    connect(&mFacturas, &MemTable::filaActualCambiada, this, [this](int) {
        if (!m_llenando)
            CargaDetalle();
    });
    connect(&mFacturas, &MemTable::reiniciada, this, [this] {
        if (!m_llenando)
            CargaDetalle();
    });
    // A double-click accepts only when the list has at least one document.
    connect(gridDocs, &QAbstractItemView::doubleClicked, this, [this] {
        if (bAceptar->isEnabled())
            aceptar();
    });
    connect(bAceptar, &QPushButton::clicked, this, &Tfcmp_buscacompra::aceptar);
    connect(bCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // Lets the folio box send navigation keys to the document list.
    vBusca->installEventFilter(this);
    bAceptar->setEnabled(false);
}

Tfcmp_buscacompra::~Tfcmp_buscacompra()
{
    gridDocs->setModel(nullptr);
    gridDet->setModel(nullptr);
}

void Tfcmp_buscacompra::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example restoring a minimized
    // window. Only the program's own show runs a search, so the list is not reloaded each time the
    // window reappears.
    if (!e->spontaneous())
        BuscaEntradas();
}

void Tfcmp_buscacompra::periodo()
{
    if (rFecha->isChecked()) {
        m_fecha1 = m_fecha2 = dtpFecha->date();
    } else if (rSemana->isChecked()) {
        // An empty week combo gives index -1, which is clamped to the first week.
        const int i = qMax(0, cbSemana->currentIndex());
        m_fecha1 = m_semanas.inicio(i);
        m_fecha2 = m_semanas.fin(i);
    } else if (rMes->isChecked()) {
        const int anio = spAnioMes->value(), mes = cbMes->currentIndex() + 1;
        m_fecha1 = QDate(anio, mes, 1);
        // The month ends on its last day; for example, February in a leap year ends on day 29.
        m_fecha2 = QDate(anio, mes, DiasMes(anio, mes));
    } else {
        // The whole calendar year of the year box.
        m_fecha1 = QDate(spAnio->value(), 1, 1);
        m_fecha2 = QDate(spAnio->value(), 12, 31);
    }
}

void Tfcmp_buscacompra::BuscaEntradas()
{
    periodo();
    try {
        Consulta &q = *m_qDocs;
        q.asigna(S("fecha1"), m_fecha1);
        q.asigna(S("fecha2"), m_fecha2);
        // While the flag is set, each added row does not query its detail; it is cleared on both
        // the success and error paths.
        m_llenando = true;
        // The folio filter is removed before the refill, and the active text is reapplied
        // afterwards through busca.
        mFacturas.quitaFiltro();
        mFacturas.cierra();
        mFacturas.abre();
        mFacturas.suspendeAvisos();
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            mFacturas.agrega();
            mFacturas.asigna(S("CONSECUTIVO"), q.campo(0).entero());
            mFacturas.asigna(S("FOLIO"), q.campo(1).texto());
            // The database date is stored as midnight of that day in the FECHA field.
            mFacturas.asigna(S("FECHA"), QDateTime(q.campo(2).fecha(), QTime(0, 0)));
            mFacturas.asigna(S("CONCEPTO"), q.campo(3).texto());
            mFacturas.asigna(S("ALMACEN"), q.campo(4).texto());
            mFacturas.graba();
        }
        q.cierra();
        mFacturas.reanudaAvisos();
        m_llenando = false;
    } catch (const ErrorFb &e) {
        // Change notices are resumed only if the failure happened while they were paused.
        if (mFacturas.avisosSuspendidos())
            mFacturas.reanudaAvisos();
        m_llenando = false;
        Mensaje(S("No se pudieron leer las entradas de inventario. Revise la conexión con la base de datos e "
                  "intente de nuevo.\r") + e.texto(),
                TituloAviso(), MsjError);
    }
    // Enabled from the row count before the folio filter is reapplied.
    bAceptar->setEnabled(mFacturas.cantidad() > 0);
    if (!EstaVacio(vBusca->text()))
        busca(vBusca->text());
    // The list is ordered by date, so the last row is the most recent entry.
    if (mFacturas.cantidad() > 0)
        mFacturas.ultimo();
    // Covers the case where no row-change signal fired. If the row move already loaded the same
    // document, this call returns early.
    CargaDetalle();
    vBusca->setFocus();
}

void Tfcmp_buscacompra::busca(const QString &texto)
{
    m_busqueda.ponTexto(texto);
    // An empty search shows every row; otherwise only folios that m_busqueda.coincide accepts are
    // kept.
    if (m_busqueda.vacia()) {
        mFacturas.quitaFiltro();
    } else {
        const int campo = mFacturas.indiceCampo(S("FOLIO"));
        mFacturas.ponFiltro([this, campo](const FilaMem &f) { return m_busqueda.coincide(f.valor(campo).toString()); });
    }
    // If filtering left no current row, the first remaining row becomes current.
    if (mFacturas.cantidad() > 0 && mFacturas.recno() < 0)
        mFacturas.primero();
    CargaDetalle();
}

void Tfcmp_buscacompra::CargaDetalle()
{
    // -1 when the list is empty or has no current row.
    const int doc = mFacturas.cantidad() > 0 && mFacturas.recno() >= 0 ? int(mFacturas.entero(S("CONSECUTIVO"))) : -1;
    // Selecting document 42 twice queries it once. -1 always passes, so an empty list always
    // clears the detail.
    if (doc == m_docCargado && doc != -1)
        return;
    m_docCargado = doc;
    mDetalle.cierra();
    mDetalle.abre();
    // After an empty list, mDetalle is left empty.
    if (doc < 0)
        return;
    try {
        Consulta &q = *m_qDet;
        q.asigna(S("ID_DOC"), qint64(doc));
        mDetalle.suspendeAvisos();
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            mDetalle.agrega();
            mDetalle.asigna(S("CONSECUTIVO"), q.campo(0).entero());
            mDetalle.asigna(S("CLAVE"), q.campo(1).texto());
            mDetalle.asigna(S("IDARTICULO"), q.campo(2).entero());
            mDetalle.asigna(S("NOMBREART"), q.campo(3).texto());
            mDetalle.asigna(S("UNIDADES"), QVariant::fromValue(q.campo(4).moneda()));
            mDetalle.asigna(S("COSTO"), QVariant::fromValue(q.campo(5).moneda()));
            mDetalle.graba();
        }
        q.cierra();
        mDetalle.reanudaAvisos();
    } catch (const ErrorFb &e) {
        if (mDetalle.avisosSuspendidos())
            mDetalle.reanudaAvisos();
        // Forgets the loaded id after a failure, so the next call for the same document queries
        // again.
        m_docCargado = -1;
        Mensaje(S("No se pudo leer el detalle de la entrada. Revise la conexión con la base de datos e intente de "
                  "nuevo.\r") + e.texto(),
                TituloAviso(), MsjError);
    }
}

void Tfcmp_buscacompra::mueve(int delta)
{
    if (mFacturas.cantidad() == 0)
        return;
    // A negative current row counts as 0, and the target is clamped to the list. For example, row
    // 3 of 8 with PageDown (+10) lands on row 7.
    mFacturas.irAFila(qBound(0, qMax(0, mFacturas.recno()) + delta, mFacturas.cantidad() - 1));
}

bool Tfcmp_buscacompra::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == vBusca && evento->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(evento)->key()) {
        // Returning true consumes the key, so the line edit does not also move its caret for Home
        // and End.
        case Qt::Key_Up: mueve(-1); return true;
        case Qt::Key_Down: mueve(1); return true;
        case Qt::Key_PageUp: mueve(-10); return true;
        case Qt::Key_PageDown: mueve(10); return true;
        case Qt::Key_Home:
            if (mFacturas.cantidad() > 0)
                mFacturas.primero();
            return true;
        case Qt::Key_End:
            if (mFacturas.cantidad() > 0)
                mFacturas.ultimo();
            return true;
        default: break;
        }
    }
    // Other keys, and events for other objects, go through the normal handling.
    return QDialog::eventFilter(objeto, evento);
}

void Tfcmp_buscacompra::aceptar()
{
    if (mFacturas.cantidad() == 0)
        return;
    // With no current row, the grid's current row is used, or the first row.
    if (mFacturas.recno() < 0) {
        const QModelIndex i = gridDocs->currentIndex();
        mFacturas.irAFila(i.isValid() ? i.row() : 0);
    }
    // Makes sure mDetalle holds the lines of the document being accepted before the dialog closes.
    CargaDetalle();
    accept();
}
