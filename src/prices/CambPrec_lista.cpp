/*
 * Lists the price-change documents in a grid backed by the in-memory table mCamb through
 * MemTableModelo. On the first show it reads the capture period and the user's saved view period,
 * then applies the status filter, which loads the grid. The grid is filtered by date range and by
 * status in SQL, and by folio in memory from the search box. New and Open launch the
 * TfCambio_precios editor and reload the list when it closes. Every button, menu and key handler
 * runs inside seguro, which turns exceptions into messages.
 */
#include "prices/CambPrec_lista.h"

#include "app/Permisos.h"
#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "common/Util.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "prices/Cambio_precios.h"
#include "prices/DocumentoPrecios.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfCambPrec_lista::TfCambPrec_lista(Sesion &sesion, QWidget *padre) : TMForm(padre), m_s(sesion)
{
    setWindowTitle(QStringLiteral("Cambio de precios"));
    // 92 is the same module number passed to TienePermiso and to the editor's Modulo.
    Tag = 92;
    // These field names must match the ones LlenarGrid assigns and the model columns read.
    mCamb.agregaCampo(QStringLiteral("folio"), TipoCampo::Texto, 9);
    mCamb.agregaCampo(QStringLiteral("fecha"), TipoCampo::Fecha);
    mCamb.agregaCampo(QStringLiteral("Estatus"), TipoCampo::Texto, 30);
    mCamb.abre();

    auto *barra = new QToolBar(this);
    const auto boton = [this, barra](const QString &texto, const QString &ayuda) {
        auto *b = new QToolButton(this);
        b->setText(texto);
        b->setToolTip(ayuda);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        barra->addWidget(b);
        return b;
    };
    bNew = boton(QStringLiteral("Nuevo"), QString());
    bOpen = boton(QStringLiteral("Abrir"), QString());
    bPeriodo = boton(QStringLiteral("Periodo"), QStringLiteral("Periodo que se muestra"));
    vPeriodo = new QLineEdit(this);
    vPeriodo->setReadOnly(true);
    vPeriodo->setStyleSheet(QStringLiteral("color: red;"));
    barra->addWidget(vPeriodo);
    Estatus = boton(QStringLiteral("Estatus: Todos"), QString());
    Estatus->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(Estatus);
    // The group makes the four status actions exclusive. Each one re-runs DoEstatusClick, which
    // refills the grid.
    auto *grupo = new QActionGroup(this);
    aCanceladas = menu->addAction(QStringLiteral("Canceladas"));
    aPendientes = menu->addAction(QStringLiteral("Pendientes"));
    aAplicadas = menu->addAction(QStringLiteral("Aplicadas"));
    aTodas = menu->addAction(QStringLiteral("Todas"));
    for (QAction *a : {aCanceladas, aPendientes, aAplicadas, aTodas}) {
        a->setCheckable(true);
        grupo->addAction(a);
        connect(a, &QAction::triggered, this, [this] { seguro([this] { DoEstatusClick(); }); });
    }
    aTodas->setChecked(true);
    Estatus->setMenu(menu);
    bUpdate = boton(QStringLiteral("Actualizar"), QStringLiteral("Actualizar la lista"));
    bUpdate->setProperty("Tag", -5); // F5

    Grid = new QTableView(this);
    modelo = new MemTableModelo(&mCamb, this);
    modelo->ponColumnas({{QStringLiteral("folio"), QStringLiteral("Folio"), false, {}},
                         {QStringLiteral("fecha"), QStringLiteral("Fecha"), false,
                          [](const QVariant &v) { return v.toDate().toString(QStringLiteral("dd/MM/yyyy")); }},
                         {QStringLiteral("Estatus"), QStringLiteral("Estatus"), false,
                          [](const QVariant &v) { return EstatusCambio::Texto(v.toString()); }}});
    Grid->setModel(modelo);
    modelo->enlazaSeleccion(Grid->selectionModel());
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->setDefaultSectionSize(19);
    Grid->setColumnWidth(0, 120);
    Grid->setColumnWidth(1, 110);
    Grid->setColumnWidth(2, 120);
    // The delegate shares m_busqueda, which vBuscaChange updates, and works on column 0, the
    // folio.
    m_delegado = new DelegadoResaltado(&m_busqueda, Grid);
    m_delegado->ponColumnaBusqueda(0);
    Grid->setItemDelegate(m_delegado);
    // Both filters route key presses through eventFilter, for opening, starting a search and
    // navigating.
    Grid->installEventFilter(this);

    auto *abajo = new QHBoxLayout;
    abajo->addWidget(new QLabel(QStringLiteral("Folio:"), this));
    vBusca = new QLineEdit(this);
    vBusca->installEventFilter(this);
    abajo->addWidget(vBusca, 1);

    pCargando = new QLabel(QStringLiteral("Cargando el listado\npor favor espere"), this);
    pCargando->setAlignment(Qt::AlignCenter);
    pCargando->hide();

    auto *caja = new QVBoxLayout(this);
    caja->setContentsMargins(2, 2, 2, 2);
    caja->addWidget(barra);
    caja->addWidget(pCargando);
    caja->addWidget(Grid, 1);
    caja->addLayout(abajo);

    connect(bNew, &QToolButton::clicked, this, [this] { seguro([this] { bNewClick(); }); });
    connect(bOpen, &QToolButton::clicked, this, [this] { seguro([this] { bOpenClick(); }); });
    connect(bPeriodo, &QToolButton::clicked, this, [this] { seguro([this] { bPeriodoClick(); }); });
    connect(bUpdate, &QToolButton::clicked, this, [this] { seguro([this] { bUpdateClick(); }); });
    connect(Grid, &QTableView::doubleClicked, this, [this] { seguro([this] { bOpenClick(); }); });
    connect(vBusca, &QLineEdit::textChanged, this, [this] { seguro([this] { vBuscaChange(); }); });
    // textEdited fires only on user edits, so the setText here does not loop back. The textChanged
    // it emits runs vBuscaChange with the upper-case text. The cursor position is restored so
    // typing in the middle of the text keeps its place.
    connect(vBusca, &QLineEdit::textEdited, vBusca, [this](const QString &t) {
        if (t != t.toUpper()) {
            const int p = vBusca->cursorPosition();
            vBusca->setText(t.toUpper());
            vBusca->setCursorPosition(p);
        }
    });
    Inicializa();
}

TfCambPrec_lista::~TfCambPrec_lista() = default;

// A wait cursor set by a failing step is popped in every case. Only database errors also hide the
// loading label. Exceptions outside these handlers propagate to the caller.
void TfCambPrec_lista::seguro(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ErrorDocumento &e) {
        QApplication::restoreOverrideCursor();
        Mensaje(e.texto() + (e.detalle().isEmpty() ? QString() : QStringLiteral("\r\r") + e.detalle()),
                TituloAviso(), MsjInformacion);
    } catch (const ErrorFb &e) {
        QApplication::restoreOverrideCursor();
        pCargando->hide();
        Mensaje(QStringLiteral("Ocurrió un error con la base de datos; revise la conexión e intente de nuevo:\r") +
                    e.texto(),
                TituloAviso(), MsjError);
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        Mensaje(QStringLiteral("Ocurrió un error:\r") + QString::fromUtf8(e.what()), TituloAviso(), MsjError);
    }
}

void TfCambPrec_lista::showEvent(QShowEvent *e)
{
    TMForm::showEvent(e);
    // FormShow sets m_iniciada before doing anything else, so it runs only on the first show, even
    // when it throws.
    if (!m_iniciada)
        seguro([this] { FormShow(); });
}

void TfCambPrec_lista::FormShow()
{
    m_iniciada = true;
    // The view period must be read before DoEstatusClick, because LlenarGrid takes its date range
    // from vista.
    LeePeriodoCaptura();
    LeeVista();
    DoEstatusClick();
}

void TfCambPrec_lista::LeePeriodoCaptura()
{
    Consulta q(m_s.fbDatabase, m_s.fbViewTrans);
    // Reads the children of the PreferenciasEmpresa > Inventarios > PeriodoCaptura del Registry
    // node in the registry tree.
    q.setSql(QStringLiteral("select nombre,valor\n"
                            "from registry\n"
                            "where padre_id=\n"
                            "(select elemento_id\n"
                            "from registry\n"
                            "where nombre='PeriodoCaptura del Registry' and padre_id=\n"
                            "(select elemento_id\n"
                            "from registry\n"
                            "where nombre='Inventarios' and padre_id=\n"
                            "(select elemento_id\n"
                            "from registry\n"
                            "where padre_id=0 and nombre='PreferenciasEmpresa')))"));
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        // Names are trimmed before comparison. Other entries are ignored, and a missing one leaves
        // the previous date in vista.
        const QString nombre = q.campo(0).texto().trimmed();
        if (nombre == QLatin1String("FechaInicial"))
            vista.pfecha1 = FechaDeTexto(q.campo(1).texto());
        else if (nombre == QLatin1String("FechaFinal"))
            vista.pfecha2 = FechaDeTexto(q.campo(1).texto());
    }
    q.cierra();
}

void TfCambPrec_lista::LeeVista()
{
    // Without a configuration database the view keeps its default period.
    if (!m_s.fbConfig.conectada())
        return;
    Consulta q(m_s.fbConfig, m_s.fbConfigTrans);
    q.setSql(QStringLiteral("select valor\n"
                            "from registry\n"
                            "where nombre='Período' and padre_id=\n"
                            "(select elemento_id\n"
                            "from registry\n"
                            "where nombre='VisorETIQUETAS' and padre_id=\n"
                            "(select elemento_id\n"
                            "from registry\n"
                            "where nombre='Etiquetas' and padre_id=\n"
                            "(select elemento_id\n"
                            "from registry r\n"
                            "where padre_id=0 and nombre=:usuario)))"));
    q.asigna(QStringLiteral("usuario"), m_s.UsuarioActual);
    q.ejecuta();
    // If the user has no saved node, vista.lee gets an empty string.
    const QString valor = q.eof() ? QString() : q.campo(0).texto();
    q.cierra();
    if (vista.lee(valor, QDate::currentDate()))
        ponTextoPeriodo();
}

void TfCambPrec_lista::GuardaVista()
{
    Transaccion t(m_s.fbConfig);
    GuardaTransaccion g(t);
    Consulta busca(m_s.fbConfig, t), alta(m_s.fbConfig, t);
    busca.setSql(QStringLiteral("select elemento_id\nfrom registry\nwhere padre_id=:padre and nombre=:nombre"));
    alta.setSql(QStringLiteral("INSERT INTO registry\n(nombre, tipo, padre_id)\nVALUES (:nombre, :tipo, :padre_id)"));
    // Looks up a child by parent and name, and inserts it if it is missing. The second pass looks
    // it up again to get the new id. A second miss returns 0.
    const auto nodo = [&](const QString &nombre, const QString &tipo, qint64 padre) {
        for (int vuelta = 0; vuelta < 2; ++vuelta) {
            busca.asigna(QStringLiteral("padre"), padre);
            busca.asigna(QStringLiteral("nombre"), nombre);
            busca.ejecuta();
            const qint64 id = busca.eof() ? 0 : busca.campo(0).entero();
            busca.cierra();
            if (id > 0 || vuelta == 1)
                return id;
            alta.asigna(QStringLiteral("nombre"), nombre);
            alta.asigna(QStringLiteral("tipo"), tipo);
            alta.asigna(QStringLiteral("padre_id"), padre);
            alta.ejecuta();
        }
        return qint64(0);
    };
    // The chain user > Etiquetas > VisorETIQUETAS > Período is the same path that LeeVista reads.
    const qint64 raiz = nodo(m_s.UsuarioActual, QStringLiteral("L"), 0);
    const qint64 etq = nodo(QStringLiteral("Etiquetas"), QStringLiteral("L"), raiz);
    const qint64 visor = nodo(QStringLiteral("VisorETIQUETAS"), QStringLiteral("L"), etq);
    const qint64 valor = nodo(QStringLiteral("Período"), QStringLiteral("V"), visor);
    Consulta u(m_s.fbConfig, t);
    u.setSql(QStringLiteral("UPDATE registry\nSET valor = :valor\nWHERE elemento_id = :elemento_id"));
    u.asigna(QStringLiteral("valor"), vista.valorGuardado());
    u.asigna(QStringLiteral("elemento_id"), valor);
    u.ejecuta();
    // A node that was not found leaves no row to update. This throw keeps g.confirma from being
    // reached.
    if (u.filasAfectadas() == 0)
        throw ErrorFb(CodigoFb::Interno, QStringLiteral("No fue posible actualizar la tabla: registry"));
    g.confirma();
}

void TfCambPrec_lista::ponTextoPeriodo()
{
    vPeriodo->setText(vista.texto(QDate::currentDate()));
    vPeriodo->setFixedWidth(vPeriodo->fontMetrics().horizontalAdvance(vPeriodo->text()) + 15);
}

void TfCambPrec_lista::LlenarGrid()
{
    // The current row is kept so the selection can be restored after reloading.
    const int anterior = std::max(0, mCamb.recno());
    pCargando->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mCamb.vacia();
    Consulta q(m_s.fbDatabase, m_s.fbViewTrans);
    QString sql = QStringLiteral("SELECT folio,fecha,estatus\nFROM tlv_cambio_precios");
    QStringList cond;
    QDate d1, d2;
    const bool fechas = vista.rango(QDate::currentDate(), &d1, &d2);
    if (fechas)
        cond << QStringLiteral(" fecha between :fecha1 and :fecha2");
    if (!aTodas->isChecked())
        cond << QStringLiteral(" estatus = :estatus");
    if (!cond.isEmpty())
        sql += QStringLiteral("\nWHERE ") + cond.join(QStringLiteral(" AND"));
    // Grouping collapses the table's rows into one row per distinct folio, date and status.
    sql += QStringLiteral("\nGROUP BY 1,2,3\nORDER by 1");
    q.setSql(sql);
    if (fechas) {
        q.asigna(QStringLiteral("fecha1"), d1);
        q.asigna(QStringLiteral("fecha2"), d2);
    }
    if (!aTodas->isChecked())
        q.asigna(QStringLiteral("estatus"), cEstatus);
    mCamb.suspendeAvisos();
    try {
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            mCamb.agrega();
            mCamb.asigna(QStringLiteral("folio"), FolioNormal(q.campo(0).texto()));
            mCamb.asigna(QStringLiteral("fecha"), q.campo(1).fecha());
            mCamb.asigna(QStringLiteral("Estatus"), q.campo(2).texto().trimmed());
            mCamb.graba();
        }
    } catch (...) {
        mCamb.reanudaAvisos();
        QApplication::restoreOverrideCursor();
        pCargando->hide();
        throw;
    }
    q.cierra();
    mCamb.reanudaAvisos();
    pCargando->hide();
    QApplication::restoreOverrideCursor();
    // Clearing with signals blocked and then calling vBuscaChange once removes the folio filter
    // without running it twice.
    vBusca->blockSignals(true);
    vBusca->clear();
    vBusca->blockSignals(false);
    vBuscaChange();
    mCamb.primero();
    // Example: if the cursor was on row 7 and only 5 rows load, it lands on row 4. A previous row
    // of 0 stays on the first row.
    if (anterior > 0)
        mCamb.irAFila(std::min(anterior, mCamb.cantidad() - 1));
    Grid->setFocus();
}

void TfCambPrec_lista::DoEstatusClick()
{
    // Maps the checked action to the status letter LlenarGrid filters by. "T" (Todas) adds no
    // status condition.
    if (aPendientes->isChecked())
        cEstatus = QStringLiteral("P");
    else if (aCanceladas->isChecked())
        cEstatus = QStringLiteral("C");
    else if (aAplicadas->isChecked())
        cEstatus = QStringLiteral("A");
    else if (aTodas->isChecked())
        cEstatus = QStringLiteral("T");
    const QString texto = EstatusCambio::Texto(cEstatus);
    Estatus->setText(texto.isEmpty() ? QStringLiteral("Estatus: Todos") : texto);
    LlenarGrid();
}

void TfCambPrec_lista::vBuscaChange()
{
    m_busqueda.ponTexto(vBusca->text());
    if (m_busqueda.vacia()) {
        mCamb.quitaFiltro();
    } else {
        const BuscaPalabras b = m_busqueda;
        // The filter keeps its own copy of the words. It matches them against the upper-cased
        // folio in column 0.
        mCamb.ponFiltro([b](const FilaMem &f) { return b.coincide(f.valor(0).toString().toUpper()); });
    }
    // Repaints the grid so the delegate picks up the new search text.
    Grid->viewport()->update();
}

void TfCambPrec_lista::bUpdateClick()
{
    // The textChanged caused by clearing removes the filter before the reload.
    if (!vBusca->text().isEmpty())
        vBusca->clear();
    LlenarGrid();
}

void TfCambPrec_lista::bPeriodoClick()
{
    TfPeriodo d(this);
    d.ponVista(vista);
    if (EjecutaDialogo(d) != QDialog::Accepted)
        return;
    // Without a configuration database the accepted change is discarded, because it returns before
    // vista is updated.
    if (!m_s.fbConfig.conectada())
        return;
    d.tomaVista(vista);
    ponTextoPeriodo();
    // If saving fails, the new period remains in vista and in the label, but the grid is not
    // reloaded.
    try {
        GuardaVista();
    } catch (const ErrorFb &e) {
        Mensaje(QStringLiteral("No fue posible guardar el periodo de la vista: ") + e.texto(), TituloAviso(),
                MsjInformacion);
        return;
    }
    LlenarGrid();
}

void TfCambPrec_lista::abreEditor(bool nuevo)
{
    TfCambio_precios ed(m_s, this);
    ed.Nuevo = nuevo;
    ed.Modulo = 92;
    ed.Acceso = Acceso;
    if (!nuevo) {
        ed.Folio = mCamb.texto(QStringLiteral("folio"));
        ed.Estatus = mCamb.texto(QStringLiteral("Estatus"));
    }
    // The muestraEditor hook replaces the modal, maximized dialog.
    if (muestraEditor) {
        muestraEditor(ed);
    } else {
        ed.setWindowState(Qt::WindowMaximized);
        EjecutaDialogo(ed);
    }
    // The editor may have changed a document's status, so the list is reloaded after it closes.
    LlenarGrid();
}

void TfCambPrec_lista::bNewClick()
{
    Consulta q(m_s.fbDatabase, m_s.fbViewTrans);
    q.setSql(QStringLiteral("SELECT precio_empresa_id, nombre, ut_sugerida, posicion\nFROM tlv_cmp_precios\nORDER BY 3"));
    q.ejecuta();
    const bool hay = !q.eof();
    q.cierra();
    // This is only a warning: with no lists configured it still goes on to the permission check
    // and the editor.
    if (!hay)
        Mensaje(QStringLiteral("No tiene listas configuradas."), TituloAviso(), MsjInformacion);
    if (!TienePermiso(m_s, 92, 2, QStringLiteral("hacer un cambio de precios nuevo")))
        return;
    abreEditor(true);
}

void TfCambPrec_lista::bOpenClick()
{
    // Opening needs a current row, because the editor takes the folio and status from it.
    if (mCamb.cantidad() == 0 || mCamb.recno() < 0) {
        Mensaje(QStringLiteral("No hay datos para mostrar."), QStringLiteral("Aviso"), MsjInformacion);
        return;
    }
    if (!TienePermiso(m_s, 92, 1, QStringLiteral("consultar un cambio de precio")))
        return;
    abreEditor(false);
}

bool TfCambPrec_lista::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return TMForm::eventFilter(o, e);
    auto *k = static_cast<QKeyEvent *>(e);
    // Enter in either the grid or the search box opens the current document. The key is consumed
    // even when Open is disabled.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        if (bOpen->isEnabled())
            seguro([this] { bOpenClick(); });
        return true;
    }
    if (o == Grid) {
        if (k->key() == Qt::Key_Escape) {
            vBusca->clear();
            vBusca->setFocus();
            return true;
        }
        // Letras y algunos signos (no dígitos ni blanco) empiezan la búsqueda
        const QString t = k->text();
        // Only keys that produce exactly one character can start a search. That character becomes
        // the whole upper-case search text.
        if (t.size() == 1) {
            const QChar c = t[0];
            const ushort u = c.unicode();
            const bool entra = c == QLatin1Char('!') || c == QLatin1Char('#') || c == QLatin1Char('%') ||
                               c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
                               (u >= '?' && u <= 'Z') || c == QLatin1Char('_') || (u >= 'a' && u <= 'z');
            if (entra) {
                vBusca->setFocus();
                vBusca->setText(t.toUpper());
                vBusca->setCursorPosition(int(vBusca->text().size()));
                return true;
            }
        }
    } else if (o == vBusca) {
        // A page is the number of 19-pixel rows that fit in the grid, at least 1. Example: a
        // 190-pixel viewport gives 10 rows.
        const int pagina = std::max(1, Grid->viewport()->height() / 19);
        int fila = mCamb.recno();
        switch (k->key()) {
        case Qt::Key_Escape:
            vBusca->clear();
            return true;
        case Qt::Key_PageUp: fila -= pagina; break;
        case Qt::Key_PageDown: fila += pagina; break;
        case Qt::Key_Home: fila = 0; break;
        case Qt::Key_End: fila = mCamb.cantidad() - 1; break;
        case Qt::Key_Up: fila -= 1; break;
        case Qt::Key_Down: fila += 1; break;
        default: return TMForm::eventFilter(o, e);
        }
        // The row is clamped to the loaded range. From no current row (-1), Down moves to row 0.
        if (mCamb.cantidad() > 0)
            mCamb.irAFila(std::clamp(fila, 0, mCamb.cantidad() - 1));
        return true;
    }
    return TMForm::eventFilter(o, e);
}
