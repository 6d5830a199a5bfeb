/*
 * A login dialog that collects user and password and, on Accept, opens its own dialect-1
 * connection to the company database. It then answers module-permission queries over that
 * connection for the user who connected. Enter moves focus from the user field to the password
 * field and then to the Accept button, while the buttons themselves do not react to Enter. The
 * dialog keeps the connection and its transaction for its whole life, and the destructor rolls
 * back any open transaction and disconnects.
 */
#include "app/Acceso.h"

#include "app/Conecta.h"
#include "app/Sesion.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"

#include <QApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TfAcceso::TfAcceso(const QString &baseEmpresa, QWidget *padre)
    : QDialog(padre, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_base(baseEmpresa)
{
    setWindowTitle(QStringLiteral("Acceso al sistema"));
    m_usuario = new QLineEdit(this);
    m_usuario->setMaxLength(31);
    m_clave = new QLineEdit(this);
    m_clave->setEchoMode(QLineEdit::Password);
    m_clave->setMaxLength(31);
    // Todo a mayúsculas al escribir
    connect(m_usuario, &QLineEdit::textEdited, this, [this](const QString &t) {
        // textEdited fires only on the user's edits, not on setText, so this upper-casing does not
        // retrigger itself. The cursor is put back because setText moves it to the end.
        const QString m = t.toUpper();
        if (m != t) {
            const int pos = m_usuario->cursorPosition();
            m_usuario->setText(m);
            m_usuario->setCursorPosition(pos);
        }
    });
    m_bAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_bCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    // With auto-default off, Enter in a field does not click Accept; the event filter handles
    // Enter instead.
    m_bAceptar->setAutoDefault(false);
    m_bCancelar->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Usuario:"), m_usuario);
    form->addRow(QStringLiteral("Contraseña:"), m_clave);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_bAceptar);
    botones->addWidget(m_bCancelar);
    auto *caja = new QVBoxLayout(this);
    caja->addLayout(form);
    caja->addLayout(botones);
    setFixedWidth(300);

    m_usuario->installEventFilter(this);
    m_clave->installEventFilter(this);
    // The connection attempt happens only on an explicit click of Accept.
    connect(m_bAceptar, &QPushButton::clicked, this, &TfAcceso::bAceptarClick);
    connect(m_bCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TfAcceso::~TfAcceso()
{
    try {
        // Only an active transaction is rolled back, so a dialog that never queried skips the
        // rollback.
        if (m_trans.activa())
            m_trans.deshace();
    } catch (const ErrorFb &) {
        // Sólo lee: con la conexión perdida el servidor ya la deshizo
    }
    m_conexion.desconecta();
}

void TfAcceso::fijaUsuario(const QString &usuario)
{
    // A read-only user name makes showEvent put the initial focus on the password.
    m_usuario->setText(usuario.toUpper());
    m_usuario->setReadOnly(true);
}

void TfAcceso::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (QScreen *p = screen())
        move(p->availableGeometry().center() - rect().center());
    // Focus is set once control returns to the event loop, after the show has been processed.
    QTimer::singleShot(0, this, [this] { (m_usuario->isReadOnly() ? m_clave : m_usuario)->setFocus(); });
}

bool TfAcceso::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (o == m_usuario)
                m_clave->setFocus();
            else if (o == m_clave)
                m_bAceptar->setFocus();
            // Enter is consumed for both watched fields, so the dialog never sees it.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfAcceso::bAceptarClick()
{
    // Conexión propia, en dialecto 1, a la base de la empresa
    m_conexion.desconecta();
    // Clearing the connected user first means a failed attempt leaves no user for accesoModulo.
    m_usuarioConectado.clear();
    const QString usuario = UsuarioLimpio(m_usuario->text());
    m_conexion.setBase(m_base);
    m_conexion.setDialecto(1);
    PonParametrosErp(m_conexion, usuario, m_clave->text());
    // The wait cursor covers the blocking connection attempt and is restored whatever the outcome.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ConectaConAviso(m_conexion);
    QApplication::restoreOverrideCursor();
    if (ok) {
        // The stored name is upper-case, and it is the value bound to :u in accesoModulo.
        m_usuarioConectado = usuario.toUpper();
        accept();
    } else {
        m_usuario->setFocus();
    }
}

// Returns the access bits stored for the connected user and module, or 0 when no row matches. The
// transaction is committed after every query so it is not left open between calls.
quint32 TfAcceso::accesoModulo(int modulo)
{
    Consulta q(m_conexion, m_trans);
    q.setSql(QStringLiteral("select p.acceso from tlv_permisos p where p.usuario=:u and p.modulo=:m"));
    q.asigna(QStringLiteral("u"), m_usuarioConectado);
    q.asigna(QStringLiteral("m"), modulo);
    q.ejecuta();
    const quint32 acceso = q.eof() ? 0 : quint32(q.campo(0).entero());
    q.cierra();
    m_trans.confirma();
    return acceso;
}
