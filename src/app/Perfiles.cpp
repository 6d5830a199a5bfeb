/*
 * Provides two dialogs for connection profiles. TfPerfiles lists the profiles read from a
 * FuentePerfiles and hands an EscritorPerfiles built on that source to TfPerfil, which edits one
 * profile. TfPerfil saves through the writer only after the writer's own validation passes. After
 * any successful add, edit or delete, the list rereads the source and reselects the saved name.
 * "Probar" opens the profile's Config.fdb with the user name and password given to the
 * constructor, then closes it again.
 */
#include "app/Perfiles.h"

#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "db/fbConexion.h"
#include "db/fbError.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kTitulo = QStringLiteral("Conexiones");

// Sets the wait cursor for as long as the object lives. The destructor restores it even when an
// exception leaves the scope.
struct CursorEspera
{
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TfPerfil::TfPerfil(EscritorPerfiles &escritor, const PerfilConexion &perfil, const QString &anterior, QWidget *padre)
    : QDialog(padre), m_escritor(escritor), m_anterior(anterior)
{
    setWindowTitle(anterior.isEmpty() ? QStringLiteral("Nueva conexión") : QStringLiteral("Modificar conexión"));
    m_eNombre = new QLineEdit(perfil.nombre, this);
    m_eServidor = new QLineEdit(perfil.servidor, this);
    m_eServidor->setPlaceholderText(QStringLiteral("vacío: base en este equipo"));
    m_cbProtocolo = new QComboBox(this);
    m_cbProtocolo->addItems({QStringLiteral("TCP/IP (servidor:carpeta)"), QStringLiteral("NetBEUI (\\\\servidor\\carpeta)")});
    // Any protocol value other than 1 is shown as the first choice, TCP/IP.
    m_cbProtocolo->setCurrentIndex(perfil.protocolo == 1 ? 1 : 0);
    m_eDirectorio = new QLineEdit(perfil.directorio, this);
    m_eDirectorio->setPlaceholderText(QStringLiteral("carpeta con System/Config.fdb"));
    auto *lDireccion = new QLabel(this);
    lDireccion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_bAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_bCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_bAceptar->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Nombre:"), m_eNombre);
    form->addRow(QStringLiteral("&Servidor:"), m_eServidor);
    form->addRow(QStringLiteral("&Protocolo:"), m_cbProtocolo);
    form->addRow(QStringLiteral("Carpeta de &datos:"), m_eDirectorio);
    form->addRow(QStringLiteral("Base del sistema:"), lDireccion);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_bAceptar);
    botones->addWidget(m_bCancelar);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(botones);
    setMinimumWidth(520);

    // La ruta que resultará, para revisarla antes de guardar
    auto direccion = [this, lDireccion] {
        const PerfilConexion p = PerfilNormalizado(this->perfil());
        lDireccion->setText(p.directorio.isEmpty() ? QString() : RutaSistema(p.DB(), QStringLiteral("Config.fdb")));
    };
    direccion();
    connect(m_eServidor, &QLineEdit::textChanged, this, direccion);
    connect(m_eDirectorio, &QLineEdit::textChanged, this, direccion);
    connect(m_cbProtocolo, &QComboBox::currentIndexChanged, this, direccion);
    connect(m_bAceptar, &QPushButton::clicked, this, &TfPerfil::bAceptarClick);
    connect(m_bCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

PerfilConexion TfPerfil::perfil() const
{
    PerfilConexion p;
    p.nombre = m_eNombre->text();
    p.servidor = m_eServidor->text();
    p.protocolo = m_cbProtocolo->currentIndex() == 1 ? 1 : 0;
    p.directorio = m_eDirectorio->text();
    return p;
}

void TfPerfil::bAceptarClick()
{
    const PerfilConexion p = perfil();
    CampoPerfil campo = CampoPerfil::Ninguno;
    // valida returns an empty string when the profile is acceptable. It also reports the offending
    // field through campo.
    const QString problema = m_escritor.valida(p, m_anterior, &campo);
    if (!problema.isEmpty()) {
        // A problem with no field is shown as an error. A problem tied to a field is shown as a
        // warning and then moves focus to that field. In both cases the dialog stays open.
        Mensaje(problema, kTitulo, campo == CampoPerfil::Ninguno ? MsjError : MsjAdvertencia);
        // El foco al dato que hay que corregir
        if (campo == CampoPerfil::Nombre)
            m_eNombre->setFocus();
        else if (campo == CampoPerfil::Servidor)
            m_eServidor->setFocus();
        else if (campo == CampoPerfil::Directorio)
            m_eDirectorio->setFocus();
        return;
    }
    if (!m_escritor.guarda(p, m_anterior)) {
        Mensaje(m_escritor.error(), kTitulo, MsjError);
        return;
    }
    // Stores the normalized name, which can differ from what was typed. TfPerfiles uses it to
    // reselect the saved row.
    m_guardado = PerfilNormalizado(p).nombre;
    accept();
}

// m_escritor is built from m_fuente in the initializer list. This works because m_fuente is
// declared before m_escritor, so that declaration order has to be kept.
TfPerfiles::TfPerfiles(FuentePerfiles fuente, QString usuario, QString clave, QWidget *padre)
    : QDialog(padre)
    , m_fuente(std::move(fuente))
    , m_escritor(m_fuente)
    , m_usuario(std::move(usuario))
    , m_clave(std::move(clave))
{
    setWindowTitle(kTitulo);
    m_lista = new QListWidget(this);
    m_bAgregar = new QPushButton(QStringLiteral("&Agregar…"), this);
    m_bModificar = new QPushButton(QStringLiteral("&Modificar…"), this);
    m_bEliminar = new QPushButton(QStringLiteral("&Eliminar"), this);
    m_bProbar = new QPushButton(QStringLiteral("&Probar"), this);
    m_bCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    // With auto-default off, Enter does not press whichever button currently has focus.
    for (QPushButton *b : {m_bAgregar, m_bModificar, m_bEliminar, m_bProbar, m_bCerrar})
        b->setAutoDefault(false);
    auto *lArchivo = new QLabel(QStringLiteral("Archivo: ") + QDir::toNativeSeparators(m_escritor.archivo()), this);
    lArchivo->setWordWrap(true);
    lArchivo->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *botones = new QVBoxLayout;
    for (QPushButton *b : {m_bAgregar, m_bModificar, m_bEliminar, m_bProbar})
        botones->addWidget(b);
    botones->addStretch();
    botones->addWidget(m_bCerrar);
    auto *fila = new QHBoxLayout;
    fila->addWidget(m_lista, 1);
    fila->addLayout(botones);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Conexiones del ERP en este equipo:"), this));
    lay->addLayout(fila);
    lay->addWidget(lArchivo);
    resize(480, 320);

    connect(m_bAgregar, &QPushButton::clicked, this, &TfPerfiles::bAgregarClick);
    connect(m_bModificar, &QPushButton::clicked, this, &TfPerfiles::bModificarClick);
    connect(m_bEliminar, &QPushButton::clicked, this, &TfPerfiles::bEliminarClick);
    connect(m_bProbar, &QPushButton::clicked, this, &TfPerfiles::bProbarClick);
    connect(m_bCerrar, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_lista, &QListWidget::currentRowChanged, this, &TfPerfiles::actualizaBotones);
    connect(m_lista, &QListWidget::itemDoubleClicked, this, &TfPerfiles::bModificarClick);
    // An empty name selects the first row, if there is one.
    llena(QString());
}

void TfPerfiles::llena(const QString &elegir)
{
    if (!m_fuente.lee())
        Mensaje(QStringLiteral("No fue posible cargar la configuración XML\r") + m_fuente.error(), kTitulo, MsjError);
    // Blocks currentRowChanged while the list is rebuilt, which is why actualizaBotones is called
    // explicitly at the end. A failed read shows a message but still fills the list from whatever
    // perfiles() returns.
    QSignalBlocker b(m_lista);
    m_lista->clear();
    for (const PerfilConexion &p : m_fuente.perfiles())
        m_lista->addItem(p.nombre);
    const QList<QListWidgetItem *> hay = m_lista->findItems(elegir, Qt::MatchExactly);
    // Selects the row whose text matches exactly. Otherwise it selects row 0, or -1 when the list
    // is empty. For example, with A, B, C, "B" gives row 1 and "X" gives row 0.
    m_lista->setCurrentRow(hay.isEmpty() ? (m_lista->count() > 0 ? 0 : -1) : m_lista->row(hay.first()));
    actualizaBotones();
}

void TfPerfiles::actualizaBotones()
{
    const bool hay = m_lista->currentRow() >= 0;
    m_bModificar->setEnabled(hay);
    m_bEliminar->setEnabled(hay);
    m_bProbar->setEnabled(hay);
}

const PerfilConexion *TfPerfiles::elegido() const
{
    // Finds the profile by the text of the current item. Returns null when there is no current
    // item.
    return m_lista->currentItem() ? m_fuente.perfil(m_lista->currentItem()->text()) : nullptr;
}

void TfPerfiles::bAgregarClick()
{
    TfPerfil d(m_escritor, PerfilConexion{}, QString(), this);
    if (EjecutaDialogo(d) != QDialog::Accepted)
        return;
    m_ultimo = d.guardado();
    m_cambiado = true;
    llena(m_ultimo);
}

void TfPerfiles::bModificarClick()
{
    const PerfilConexion *p = elegido();
    if (!p)
        return;
    // Passing the current name as 'anterior' marks an edit of an existing profile rather than a
    // new one.
    TfPerfil d(m_escritor, *p, p->nombre, this);
    if (EjecutaDialogo(d) != QDialog::Accepted)
        return;
    m_ultimo = d.guardado();
    m_cambiado = true;
    llena(m_ultimo);
}

void TfPerfiles::bEliminarClick()
{
    const PerfilConexion *p = elegido();
    if (!p)
        return;
    // Copies the name so it stays usable after the file is written and the list is rebuilt.
    const QString nombre = p->nombre;
    if (Mensaje(QStringLiteral("¿Desea eliminar la conexión \"%1\"?").arg(nombre), kTitulo, MsjPreguntaNo) != IDYES)
        return;
    if (!m_escritor.borra(nombre)) {
        Mensaje(m_escritor.error(), kTitulo, MsjError);
        return;
    }
    // Forgets the last saved name if that is the profile being deleted.
    if (m_ultimo == nombre)
        m_ultimo.clear();
    m_cambiado = true;
    llena(QString());
}

void TfPerfiles::bProbarClick()
{
    const PerfilConexion *p = elegido();
    if (!p)
        return;
    // Both values come from the constructor. Testing is refused if either the cleaned user name or
    // the password is empty.
    const QString usuario = UsuarioLimpio(m_usuario);
    if (usuario.isEmpty() || m_clave.isEmpty()) {
        Mensaje(QStringLiteral("Para probar la conexión escriba antes el nombre de usuario y la contraseña en la "
                               "ventana de conexión."),
                kTitulo, MsjAdvertencia);
        return;
    }
    const QString base = RutaSistema(p->DB(), QStringLiteral("Config.fdb"));
    Conexion c;
    PonParametrosErp(c, usuario, m_clave);
    c.setBase(base);
    QString fallo;
    {
        // Scoped so the cursor is restored before the result message appears. Connecting and then
        // disconnecting at once checks only that the base opens. The text of an ErrorFb becomes
        // the failure detail.
        CursorEspera espera;
        try {
            c.conecta();
            c.desconecta();
        } catch (const ErrorFb &e) {
            fallo = e.texto();
        }
    }
    if (fallo.isEmpty())
        Mensaje(QStringLiteral("La conexión \"%1\" funciona: se abrió %2 con el usuario %3.").arg(p->nombre, base, usuario),
                kTitulo, MsjInformacion);
    else
        Mensaje(QStringLiteral("No fue posible conectar con \"%1\" (%2).\rRevise el servidor, la carpeta de datos, el "
                               "usuario y la contraseña.\r\r%3")
                    .arg(p->nombre, base, fallo),
                kTitulo, MsjError);
}
