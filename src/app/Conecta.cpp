/*
 * Runs the login dialog that joins a user, an ERP connection profile and a password into an open
 * session. Accepting connects the system configuration database, reads which companies the user
 * may open, lets the user pick one when there are several and connects it. It then records the
 * last access, connects the metadata database and checks the company database. The dialog owns its
 * copy of FuentePerfiles; the connections, transactions and chosen company it sets up are written
 * into the shared Sesion. Three prepared queries are created on first use and reused for the
 * registry tree writes.
 */
#include "app/Conecta.h"

#include "app/Empresas.h"
#include "app/Perfiles.h"
#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "common/Util.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Cursor de espera mientras vive
struct CursorEspera
{
    // Instances nest because each constructor pushes an override cursor and each destructor pops
    // one, so ConectaSistema can lower and raise the cursor inside this scope and the counts still
    // match.
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TfConecta::TfConecta(Sesion &sesion, FuentePerfiles fuente, QWidget *padre)
    : QDialog(padre), m_s(sesion), m_fuente(std::move(fuente))
{
    setWindowTitle(QStringLiteral("Tolvani Punto de Venta"));
    m_eUsuario = new QLineEdit(this);
    m_eUsuario->setMaxLength(31);
    m_cbConexion = new QComboBox(this);
    m_cbConexion->setEditable(false);
    m_eClave = new QLineEdit(this);
    m_eClave->setMaxLength(31);
    m_eClave->setEchoMode(QLineEdit::Password);
    m_bAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_bCancelar = new QPushButton(QStringLiteral("Ca&ncelar"), this);
    m_bPerfiles = new QPushButton(QStringLiteral("&Perfiles…"), this);
    // Aceptar starts disabled; actualizaAceptar enables it once a user, a password and a profile
    // are present.
    m_bAceptar->setEnabled(false);
    // Cancelar and Perfiles do not become the dialog's default button when they get focus.
    m_bCancelar->setAutoDefault(false);
    m_bPerfiles->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Nombre de usuario:"), m_eUsuario);
    form->addRow(QStringLiteral("Conexión:"), m_cbConexion);
    form->addRow(QStringLiteral("Contraseña:"), m_eClave);
    auto *botones = new QHBoxLayout;
    botones->addWidget(m_bPerfiles);
    botones->addStretch();
    botones->addWidget(m_bAceptar);
    botones->addWidget(m_bCancelar);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(botones);
    setMinimumWidth(440); // el título cabe entero en la barra

    connect(m_eUsuario, &QLineEdit::textChanged, this, &TfConecta::actualizaAceptar);
    connect(m_eClave, &QLineEdit::textChanged, this, &TfConecta::actualizaAceptar);
    connect(m_cbConexion, &QComboBox::currentIndexChanged, this, &TfConecta::actualizaAceptar);
    connect(m_bAceptar, &QPushButton::clicked, this, &TfConecta::bAceptarClick);
    connect(m_bCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_bPerfiles, &QPushButton::clicked, this, &TfConecta::bPerfilesClick);
    // The filter on these three inputs turns Enter into a move to the next field (see
    // eventFilter).
    for (QWidget *w : {static_cast<QWidget *>(m_eUsuario), static_cast<QWidget *>(m_cbConexion),
                       static_cast<QWidget *>(m_eClave)})
        w->installEventFilter(this);
}

TfConecta::~TfConecta() = default;

void TfConecta::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_mostrado makes FormShow run only on the first show, so hiding and showing again does not
    // reload the profiles or overwrite what was typed.
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

// A read failure is reported, but the form still fills with whatever the source holds. Focus goes
// to the password when a last user is known.
void TfConecta::FormShow()
{
    // The remembered company is cleared here and filled again by ConectaSistema.
    m_empresaRecordada.clear();
    const bool bien = m_fuente.lee();
    if (!bien)
        Mensaje(QStringLiteral("No fue posible cargar la configuración XML\r") + m_fuente.error(), TituloAviso(),
                MsjInformacion);
    m_eUsuario->setText(m_fuente.ultimoUsuario());
    llenaPerfiles(m_fuente.ultimaConexion());
    if (!m_eUsuario->text().isEmpty())
        m_eClave->setFocus();
    else
        m_eUsuario->setFocus();
    actualizaAceptar();
}

// Names are sorted case-insensitively with a collator, so "beta" comes before "Delta". elegir is
// selected on an exact match, otherwise the first entry is; with no profiles the combo stays at
// index -1 and Aceptar stays disabled.
void TfConecta::llenaPerfiles(const QString &elegir)
{
    QStringList nombres;
    for (const PerfilConexion &p : m_fuente.perfiles())
        nombres << p.nombre;
    QCollator col;
    col.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(nombres.begin(), nombres.end(), [&](const QString &a, const QString &b) { return col.compare(a, b) < 0; });
    m_cbConexion->clear();
    m_cbConexion->addItems(nombres);
    const int i = m_cbConexion->findText(elegir, Qt::MatchExactly);
    if (i >= 0)
        m_cbConexion->setCurrentIndex(i);
    else if (m_cbConexion->count() > 0)
        m_cbConexion->setCurrentIndex(0);
}

void TfConecta::bPerfilesClick()
{
    TfPerfiles d(m_fuente, m_eUsuario->text(), m_eClave->text(), this);
    EjecutaDialogo(d);
    if (!d.cambiado())
        return;
    // Se vuelve a leer sin tocar el último acceso ni el usuario escrito
    const QString antes = m_cbConexion->currentText();
    // Unlike FormShow, the user and password fields keep what was typed. Selection goes to the
    // profile last saved in the dialog, or back to the one chosen before.
    FuentePerfiles nueva = m_fuente;
    if (!nueva.lee())
        Mensaje(QStringLiteral("No fue posible cargar la configuración XML\r") + nueva.error(), TituloAviso(),
                MsjInformacion);
    m_fuente = nueva;
    llenaPerfiles(d.ultimoGuardado().isEmpty() ? antes : d.ultimoGuardado());
    actualizaAceptar();
}

void TfConecta::actualizaAceptar()
{
    // The user goes through EstaVacio, while the password only has to be non-empty.
    m_bAceptar->setEnabled(!EstaVacio(m_eUsuario->text()) && !m_eClave->text().isEmpty() &&
                           m_cbConexion->currentIndex() >= 0);
}

// Enter moves focus from user to connection, to password, to Aceptar. It is always consumed, so it
// never presses a button directly; from the password with Aceptar disabled, focus stays where it
// is.
bool TfConecta::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent *>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            if (o == m_eUsuario)
                m_cbConexion->setFocus();
            else if (o == m_cbConexion)
                m_eClave->setFocus();
            else if (o == m_eClave && m_bAceptar->isEnabled())
                m_bAceptar->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Lookup is by the displayed name, so the result is null when the combo is empty or the name is
// not in the source.
const PerfilConexion *TfConecta::perfilElegido() const
{
    return m_fuente.perfil(m_cbConexion->currentText());
}

void TfConecta::bAceptarClick()
{
    // Direct calls while the button is disabled do nothing.
    if (!m_bAceptar->isEnabled())
        return;
    {
        CursorEspera espera;
        // Config goes first because it picks the company and sets EmpresaID, which
        // GuardaUltimoAcceso needs. Each failure returns with the dialog still open, after its
        // message was shown.
        if (!ConectaSistema(m_s.fbConfig, false))
            return;
        GuardaUltimoAcceso();
        // Sin Metadatos.fdb no se puede revisar la versión del ERP: el diálogo sigue abierto
        if (!ConectaSistema(m_s.fbMetadatos, true))
            return;
    }
    // The user is stripped of blanks and uppercased before comparing with kAdministrador; that
    // user skips VerificaBD through the short-circuit.
    const QString u = QuitaBlancos(m_eUsuario->text()).toUpper();
    bool valida = false;
    try {
        valida = u == QStringView(kAdministrador) || m_s.VerificaBD(true);
    } catch (const ErrorFb &e) {
        Mensaje(QStringLiteral("Ocurrió un error al revisar la base de datos de la empresa. Revise la conexión "
                               "con el servidor y vuelva a intentar.\r") +
                    e.texto(),
                TituloAviso(), MsjError);
        m_eClave->setFocus();
        return;
    }
    if (valida) {
        accept();
        return;
    }
    // When the check fails without ending the session, the user field is set to kAdministrador and
    // the password is cleared to ask for that login.
    if (m_s.terminado()) { // versión del ERP no soportada
        reject();
        return;
    }
    m_eUsuario->setText(QString::fromUtf16(kAdministrador));
    Mensaje(QStringLiteral("Es necesario actualizar la base de datos, para hacerlo debe entrar con el usuario SYSDBA"),
            TituloAviso(), MsjInformacion);
    m_eClave->clear();
    m_eClave->setFocus();
}

// With metadatos true, only Metadatos.fdb is opened from the profile's system directory. Otherwise
// Config.fdb is opened, the company list is read and one is chosen, fbDatabase is connected, and
// Empresa, EmpresaID and UsuarioActual are set. Every false return comes after a message.
bool TfConecta::ConectaSistema(Conexion &base, bool metadatos)
{
    // userid is taken again from the typed text on each call.
    m_s.userid = UsuarioLimpio(m_eUsuario->text());
    // Disconnecting first lets a retry, or a different profile, start from a closed connection.
    base.desconecta();
    const PerfilConexion *perfil = perfilElegido();
    if (!perfil || !perfil->conDireccion) {
        // Un perfil sin datos legibles no se intenta
        Mensaje(QStringLiteral("La conexión \"") + m_cbConexion->currentText() +
                    QStringLiteral("\" no tiene el directorio de datos configurado"),
                TituloAviso(), MsjInformacion);
        return false;
    }
    PonParametrosErp(base, m_s.userid, m_eClave->text());
    const QString db = perfil->DB();
    base.setBase(RutaSistema(db, metadatos ? QStringLiteral("Metadatos.fdb") : QStringLiteral("Config.fdb")));
    if (metadatos) {
        try {
            base.conecta();
            return true;
        } catch (const ErrorFb &e) {
            Mensaje(QStringLiteral("No se pudo abrir la base de datos del sistema del ERP:\r") + base.base() +
                        QStringLiteral("\rRevise que el archivo exista, que el servidor de Firebird esté en marcha y "
                                       "que tenga permisos de lectura, y vuelva a intentar.\r\r") +
                        e.texto(),
                    TituloAviso(), MsjError);
            return false;
        }
    }
    // ConectaConAviso shows its own message on failure; fbUpdateTrans is passed as the transaction
    // to undo.
    if (!ConectaConAviso(base, &m_s.fbUpdateTrans))
        return false;

    const QString usr = m_s.userid.toUpper();
    QString elegida;
    try {
        m_s.fbConfigTrans.inicia();
        Consulta q(m_s.fbConfig, m_s.fbConfigTrans);
        q.setSql(QStringLiteral("select usuario_id,acceso_empresas from usuarios where nombre=:usr and tipo='U'"));
        q.asigna(QStringLiteral("usr"), usr);
        q.ejecuta();
        // An unknown user gives id 0 and empty access, which leads to the query for all companies.
        const qint64 usuarioId = q.eof() ? 0 : q.campo(0).entero();
        const QString acceso = q.eof() ? QString() : q.campo(1).texto();
        q.cierra();

        // Access "L" limits the list to companies linked to the user in empresas_usuarios; any
        // other value lists every company.
        if (acceso == QLatin1String("L")) {
            q.setSql(QStringLiteral("select e.nombre_corto from empresas e join empresas_usuarios u on "
                                    "e.empresa_id=u.empresa_id where u.usuario_id=:id"));
            q.asigna(QStringLiteral("id"), usuarioId);
        } else {
            q.setSql(QStringLiteral("select nombre_corto from empresas"));
        }
        m_empresas.clear();
        for (q.ejecuta(); !q.eof(); q.siguiente())
            m_empresas << q.campo(0).texto();
        q.cierra();
        // Nombres de las empresas para mostrarlos en vez de los nombres de archivo
        m_nombresEmpresas.clear();
        q.setSql(QStringLiteral("select nombre_corto, nombre from empresas"));
        for (q.ejecuta(); !q.eof(); q.siguiente())
            m_nombresEmpresas.insert(q.campo(0).texto(), q.campo(1).texto());
        q.cierra();

        // The user name (uppercased) is the root node under padre_id 0, and Empresa sits two
        // levels below it. This is the chain GuardaUltimoAcceso writes. A value that is not a
        // number gives 0 through toInt, and no company is remembered.
        q.setSql(QStringLiteral(
            "select valor from registry where nombre='Empresa' and padre_id=(select elemento_id from registry "
            "where nombre='Microsip' and padre_id=(select elemento_id from registry where nombre=:usr and "
            "padre_id=0))"));
        q.asigna(QStringLiteral("usr"), usr);
        q.ejecuta();
        const int idRecordada = q.eof() ? 0 : q.campo(0).texto().trimmed().toInt();
        q.cierra();
        m_empresaRecordada.clear();
        // The id is turned into its short name; an id no longer in empresas leaves the remembered
        // company empty.
        if (idRecordada > 0) {
            q.setSql(QStringLiteral("select nombre_corto from empresas where empresa_id=:id"));
            q.asigna(QStringLiteral("id"), idRecordada);
            q.ejecuta();
            if (!q.eof())
                m_empresaRecordada = q.campo(0).texto();
            q.cierra();
        }
    } catch (const ErrorFb &e) {
        Mensaje(QStringLiteral("Ocurrió un error al leer las empresas:\r") + e.texto(), TituloAviso(), MsjInformacion);
        return false;
    }

    // fbDatabase is reset and given this user's credentials before the company is chosen.
    m_s.fbDatabase.desconecta();
    PonParametrosErp(m_s.fbDatabase, m_s.userid, m_eClave->text());

    // A single company is taken without asking. With none, the dialog opens on an empty list where
    // Aceptar is disabled, so it can only be cancelled and false is returned.
    if (m_empresas.size() == 1) {
        elegida = m_empresas.first();
    } else {
        // The wait cursor is lifted while the user chooses and pushed again afterwards, so the
        // caller's CursorEspera still pops a cursor it pushed.
        QApplication::restoreOverrideCursor();
        TfEmpresas dlg(this);
        dlg.ponEmpresas(m_empresas, m_empresaRecordada, m_nombresEmpresas);
        const int r = EjecutaDialogo(dlg);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (r != QDialog::Accepted || dlg.empresa().isEmpty())
            return false;
        elegida = dlg.empresa();
    }

    m_s.fbDatabase.setBase(RutaEmpresa(db, elegida));
    if (!ConectaConAviso(m_s.fbDatabase, &m_s.fbUpdateTrans))
        return false;
    try {
        Consulta q(m_s.fbConfig, m_s.fbConfigTrans);
        q.setSql(QStringLiteral("select empresa_id from empresas where nombre_corto=:n"));
        q.asigna(QStringLiteral("n"), elegida);
        q.ejecuta();
        // An unknown short name gives EmpresaID 0, which makes GuardaUltimoAcceso skip the
        // registry write.
        m_s.EmpresaID = q.eof() ? 0 : int(q.campo(0).entero());
        q.cierra();
    } catch (const ErrorFb &e) {
        Mensaje(QStringLiteral("Ocurrió un error al leer las empresas:\r") + e.texto(), TituloAviso(), MsjInformacion);
        return false;
    }
    m_s.Empresa = elegida;
    m_s.UsuarioActual = usr;
    return true;
}

// Finds the child named nombre under padreId. If it is missing, it is created with an id from
// ID_CATALOGOS; with siempre, an existing row also gets its type and value rewritten. For example,
// an existing node 57 with siempre false returns 57 and writes nothing.
int TfConecta::NodoMicrosip(const QString &nombre, int padreId, QChar tipo, const QString &valor, bool siempre)
{
    // Sentencias preparadas una vez para todos los nodos
    if (!m_qNodo) {
        // The three queries are kept in members and bound to fbConfig and fbConfigTrans for the
        // life of the dialog.
        m_qNodo = std::make_unique<Consulta>(m_s.fbConfig, m_s.fbConfigTrans);
        m_qNodo->setSql(QStringLiteral("SELECT elemento_id FROM registry WHERE nombre = :nombre and padre_id = :padre_id"));
        m_qNodoId = std::make_unique<Consulta>(m_s.fbConfig, m_s.fbConfigTrans);
        m_qNodoId->setSql(QStringLiteral("select GEN_ID(ID_CATALOGOS,1) from rdb$database"));
        m_qNodoGuarda = std::make_unique<Consulta>(m_s.fbConfig, m_s.fbConfigTrans);
        m_qNodoGuarda->setSql(QStringLiteral("UPDATE or INSERT INTO registry (elemento_id, nombre, tipo, padre_id, valor) "
                                             "VALUES (:elemento_id, :nombre, :tipo, :padre_id, :valor)"));
    }
    Consulta &q = *m_qNodo;
    q.asigna(QStringLiteral("nombre"), nombre);
    q.asigna(QStringLiteral("padre_id"), padreId);
    q.ejecuta();
    const bool hay = !q.eof();
    int id = hay ? int(q.campo(0).entero()) : 0;
    q.cierra();
    if (!hay || siempre) {
        // A new id is drawn only when no positive id was found.
        if (id < 1) {
            m_qNodoId->ejecuta();
            id = int(m_qNodoId->campo(0).entero());
            m_qNodoId->cierra();
        }
        Consulta &g = *m_qNodoGuarda;
        g.asigna(QStringLiteral("elemento_id"), id);
        g.asigna(QStringLiteral("nombre"), nombre);
        g.asigna(QStringLiteral("tipo"), QString(tipo));
        g.asigna(QStringLiteral("padre_id"), padreId);
        g.asigna(QStringLiteral("valor"), valor);
        g.ejecuta();
    }
    return id;
}

// The profile source always gets the user and profile. Only with a company id does the registry
// get the chain user, then the node, then Empresa=id, in a transaction that is confirmed or undone
// here. ConectaSistema reads this chain on the next login.
void TfConecta::GuardaUltimoAcceso()
{
    m_fuente.guardaUltimo(m_s.userid, m_cbConexion->currentText());
    if (m_s.EmpresaID <= 0)
        return;
    try {
        m_s.fbConfigTrans.inicia();
        const int raiz = NodoMicrosip(m_s.userid.toUpper(), 0, QLatin1Char('L'), QString(), false);
        const int microsip = NodoMicrosip(QStringLiteral("Microsip"), raiz, QLatin1Char('L'), QString(), false);
        NodoMicrosip(QStringLiteral("Empresa"), microsip, QLatin1Char('V'), QString::number(m_s.EmpresaID), true);
        m_s.fbConfigTrans.confirma();
    } catch (const ErrorFb &e) {
        // Recordar el último acceso no detiene la entrada; queda en la bitácora
        qWarning().noquote() << "No se recordó el último acceso:" << e.texto();
        try {
            m_s.fbConfigTrans.deshace();
        } catch (const ErrorFb &) {
            // Sólo con la conexión perdida: el servidor ya la deshizo
        }
    }
}

bool ConectaConAviso(Conexion &base, Transaccion *deshacer)
{
    // The message is shown as an error or as information, as the result says.
    const ResultadoConexion r = Conectar(base, deshacer);
    if (!r.ok)
        Mensaje(r.texto, r.titulo, r.esError ? MsjError : MsjInformacion);
    return r.ok;
}

bool DialogoConecta(Sesion &sesion, QWidget *padre)
{
    TfConecta dlg(sesion, FuentePerfiles::delSistema(), padre);
    // True only when bAceptarClick reached accept.
    return EjecutaDialogo(dlg) == QDialog::Accepted;
}

QString LeeNomEmp(Sesion &sesion)
{
    // Nombre en las preferencias de la empresa del ERP (PreferenciasEmpresa/DatosEmpresa/Nombre)
    try {
        // Uses fbDatabase and fbViewTrans, so the company must be connected. A database error
        // gives the same empty result as a missing row.
        Consulta q(sesion.fbDatabase, sesion.fbViewTrans);
        q.setSql(QStringLiteral(
            "select first 1 valor from registry where nombre='Nombre' and padre_id=(select first 1 elemento_id "
            "from registry where nombre='DatosEmpresa' and padre_id=(select first 1 elemento_id from registry "
            "where nombre='PreferenciasEmpresa' and padre_id=0))"));
        q.ejecuta();
        const QString nombre = q.eof() ? QString() : q.campo(0).texto().trimmed();
        q.cierra();
        return nombre;
    } catch (const ErrorFb &) {
        return {};
    }
}
