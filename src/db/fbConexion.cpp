/*
 * Holds one Firebird attachment and coordinates the objects that keep interfaces obtained from it.
 * Attaching builds a DPB from user, password, role, character set and dialect and hands it to the
 * dispatcher. Each attach, detach or drop increments a generation counter. Transactions and
 * statements register as dependents: before the attachment is closed, level 0 dependents are asked
 * to release their interfaces and then level 1 dependents, and when the connection is destroyed
 * they are told to forget it. Errors are routed through lanza, which drops a lost attachment
 * without contacting the server and then rethrows.
 */
#include "db/fbConexion.h"

#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTexto.h"
#include "db/fbTransaccion.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QFile>

#include <algorithm>

Conexion::Conexion(const QString &base, const QString &usuario, const QString &clave, const QString &rol)
    : m_base(base), m_usuario(usuario), m_clave(clave), m_rol(rol)
{
}

Conexion::~Conexion()
{
    // Closing first lets dependents release their interfaces while the connection still exists.
    // The list is then copied and cleared, so a dependent that deregisters during olvidaConexion
    // cannot disturb the loop.
    desconecta();
    const auto dependientes = m_dependientes;
    m_dependientes.clear();
    for (DependienteFb *d : dependientes)
        d->olvidaConexion();
}

void Conexion::registra(DependienteFb *d)
{
    // Registration ignores duplicates, so each dependent is asked to release or forget only once.
    if (std::find(m_dependientes.begin(), m_dependientes.end(), d) == m_dependientes.end())
        m_dependientes.push_back(d);
}

void Conexion::quita(DependienteFb *d) noexcept
{
    m_dependientes.erase(std::remove(m_dependientes.begin(), m_dependientes.end(), d), m_dependientes.end());
}

void Conexion::avisaFinTransaccion(Transaccion *t) noexcept
{
    // A copy is iterated so that dependents can deregister inside olvidaTransaccion. The ending
    // transaction itself is skipped.
    const auto dependientes = m_dependientes;
    for (DependienteFb *d : dependientes)
        if (d != t)
            d->olvidaTransaccion(t);
}

void Conexion::lanza(Fb::Estado &estado)
{
    // If no error is flagged in the status, there is nothing to convert, and a generic internal
    // error is thrown.
    if (!estado.hayError())
        throw ErrorFb(CodigoFb::Interno, QStringLiteral("Error desconocido de Firebird"));
    try {
        // verifica turns the status into an ErrorFb. That error is rethrown through the other
        // overload so that lost-connection handling still applies.
        estado.verifica();
    } catch (const ErrorFb &e) {
        lanza(e);
    }
    // Reached only if verifica returned without throwing. It keeps the function from ever
    // returning.
    throw ErrorFb(CodigoFb::Interno, QStringLiteral("Error desconocido de Firebird"));
}

void Conexion::lanza(const ErrorFb &error)
{
    // m_sinRed is raised only while desconecta runs, so dependents and desconecta abandon their
    // interfaces instead of calling the server. It is cleared again so that a later conecta
    // behaves normally.
    if (error.conexionPerdida()) {
        // Sin rollback ni detach: el servidor ya deshizo lo de esta conexión, y sobre una
        // conexión cortada esas llamadas pueden quedarse esperando para siempre
        m_sinRed = true;
        desconecta();
        m_sinRed = false;
        throw ErrorFb(error.codigo(),
                      QStringLiteral("Se perdió la conexión con la base de datos: %1").arg(error.texto()));
    }
    throw error;
}

void Conexion::exigeConexion() const
{
    if (!m_atadura)
        throw ErrorFb(CodigoFb::SinConexion, QStringLiteral("No hay conexión con la base de datos"));
}

void Conexion::adjunta(bool crear, int tamPagina)
{
    // Any previous attachment, live or broken, is released first. This makes reconnecting over a
    // dropped link possible.
    desconecta();
    Fb::Estado est;
    Firebird::IXpbBuilder *dpb = Fb::util()->getXpbBuilder(est.w(), Firebird::IXpbBuilder::DPB, nullptr, 0);
    est.verifica();
    Firebird::IProvider *proveedor = nullptr;
    try {
        auto cadena = [&](unsigned char etiqueta, const QString &valor) {
            // Empty values are left out of the DPB entirely rather than sent as empty strings.
            if (valor.isEmpty())
                return;
            const QByteArray b = FbTexto::aCp1252(valor);
            dpb->insertBytes(est.w(), etiqueta, b.constData(), unsigned(b.size()));
            est.verifica();
        };
        cadena(isc_dpb_user_name, m_usuario);
        cadena(isc_dpb_password, m_clave);
        cadena(isc_dpb_sql_role_name, m_rol);
        cadena(isc_dpb_lc_ctype, m_lcCtype.isEmpty() ? QStringLiteral("NONE") : m_lcCtype);
        dpb->insertInt(est.w(), isc_dpb_sql_dialect, m_dialecto);
        est.verifica();
        if (crear) {
            if (tamPagina > 0) {
                dpb->insertInt(est.w(), isc_dpb_page_size, tamPagina);
                est.verifica();
            }
            // A newly created database always gets character set NONE, whatever lc_ctype says.
            const QByteArray juego("NONE");
            dpb->insertBytes(est.w(), isc_dpb_set_db_charset, juego.constData(), unsigned(juego.size()));
            est.verifica();
        }
        proveedor = Fb::maestro()->getDispatcher();
        // encodeName converts the path to the local 8-bit file system encoding expected by the
        // API.
        const QByteArray ruta = QFile::encodeName(m_base);
        const unsigned largo = dpb->getBufferLength(est.w());
        const unsigned char *buf = dpb->getBuffer(est.w());
        est.verifica();
        Firebird::IAttachment *a = crear ? proveedor->createDatabase(est.w(), ruta.constData(), largo, buf)
                                         : proveedor->attachDatabase(est.w(), ruta.constData(), largo, buf);
        est.verifica();
        m_atadura = a;
        ++m_generacion;
    } catch (...) {
        dpb->dispose();
        if (proveedor)
            proveedor->release();
        throw;
    }
    dpb->dispose();
    proveedor->release();
}

void Conexion::conecta() { adjunta(false, 0); }

void Conexion::creaBase(int tamPagina) { adjunta(true, tamPagina); }

void Conexion::desconecta() noexcept
{
    // Primero las sentencias y cursores, luego las transacciones
    for (int nivel = 0; nivel <= 1; ++nivel) {
        // The dependents are released even when there is no attachment, so their interface
        // pointers never outlive a reconnect.
        const auto dependientes = m_dependientes;
        for (DependienteFb *d : dependientes)
            if (d->nivelFb() == nivel)
                d->liberaFb();
    }
    if (!m_atadura)
        return;
    if (m_sinRed) {
        // The interface is only dropped here. The generation is not incremented on this path.
        m_atadura = nullptr; // se abandona la interfaz: no se puede usar ni cerrar
        return;
    }
    Fb::Estado est;
    m_atadura->detach(est.w());
    // Con éxito, detach suelta la interfaz; si falló (conexión caída) hay que soltarla
    if (est.hayError())
        m_atadura->release();
    m_atadura = nullptr;
    ++m_generacion;
}

void Conexion::borraBase()
{
    // The dependents are released as in desconecta, but the attachment is kept until the drop
    // succeeds. A failed drop throws through lanza and leaves the connection as it was, unless the
    // connection was lost.
    exigeConexion();
    for (int nivel = 0; nivel <= 1; ++nivel) {
        const auto dependientes = m_dependientes;
        for (DependienteFb *d : dependientes)
            if (d->nivelFb() == nivel)
                d->liberaFb();
    }
    Fb::Estado est;
    m_atadura->dropDatabase(est.w());
    if (est.hayError())
        lanza(est);
    m_atadura = nullptr;
    ++m_generacion;
}

bool Conexion::viva()
{
    // A failed ping is reported as false rather than thrown, and the attachment is not released.
    if (!m_atadura)
        return false;
    Fb::Estado est;
    m_atadura->ping(est.w());
    return !est.hayError();
}

qint64 Conexion::idConexion()
{
    // A short-lived transaction of its own is used and committed after the value is read. This
    // requires an open connection.
    Transaccion t(*this);
    Consulta q(*this, t);
    q.setSql(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    q.ejecuta();
    const qint64 id = q.campo(0).entero();
    q.cierra();
    t.confirma();
    return id;
}
