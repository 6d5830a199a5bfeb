/*
 * Turns Firebird status vectors into ErrorFb exceptions and gives each scope its own status
 * object. maestro() and util() fetch the master and utility interfaces once, on first use. Estado
 * takes a status from the master, wraps it in a CheckStatusWrapper that is passed to API calls,
 * and disposes of it when it goes out of scope. verifica() turns a pending error into ErrorFb and
 * clears the status before throwing.
 */
#include "db/fbError.h"

#include "db/fbTexto.h"

#include <firebird/Interface.h>

#include <memory>

ErrorFb::ErrorFb(qint64 codigo, const QString &texto) : ErrorPrograma(texto), m_codigo(codigo)
{
    // The what() text puts the code in brackets before the message, e.g. code 335544472 with text
    // "x" gives "[335544472] x".
    ponWhat((QStringLiteral("[%1] ").arg(codigo) + texto).toStdString());
}

ErrorFb ErrorFb::deEstado(Firebird::IStatus *estado)
{
    qint64 codigo = 0;
    const intptr_t *v = estado->getErrors();
    // Only the first isc_arg_gds code is kept. If the vector has none, the code stays 0.
    while (v && v[0] != isc_arg_end) {
        if (v[0] == isc_arg_gds) {
            codigo = v[1];
            break;
        }
        // A cstring argument takes three slots (tag, length, pointer) and every other argument
        // takes two. Skipping the wrong count would misread every entry that follows.
        v += (v[0] == isc_arg_cstring) ? 3 : 2;
    }
    char buf[2048];
    const unsigned n = Fb::util()->formatStatus(buf, sizeof(buf), estado);
    // The length from formatStatus is clamped to the buffer size minus one, so the text never
    // reads past buf.
    QString texto = FbTexto::deCp1252(buf, qsizetype(qMin<unsigned>(n, sizeof(buf) - 1))).trimmed();
    if (texto.isEmpty())
        texto = QStringLiteral("Error de Firebird %1").arg(codigo);
    return ErrorFb(codigo, texto);
}

bool ErrorFb::conexionPerdida() const
{
    switch (m_codigo) {
    case 335544856: // att_shutdown
    case 335544324: // bad_db_handle
    case 335544721: // network_error
    case 335544726: // net_read_err
    case 335544727: // net_write_err
    case 335544741: // lost_db_connection
    case 335544648: // conn_lost
    case 335545019: // shutdown
        return true;
    default:
        return false;
    }
}

namespace Fb {

Firebird::IMaster *maestro()
{
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util()
{
    static Firebird::IUtil *u = maestro()->getUtilInterface();
    return u;
}

Estado::Estado()
    : m_estado(maestro()->getStatus()),
      m_envoltura(std::make_unique<Firebird::CheckStatusWrapper>(m_estado))
{
}

Estado::~Estado()
{
    // The wrapper is destroyed before the status it wraps is disposed of.
    m_envoltura.reset();
    m_estado->dispose();
}

bool Estado::hayError() const
{
    return (m_estado->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

void Estado::verifica()
{
    if (hayError()) {
        ErrorFb e = ErrorFb::deEstado(m_estado);
        // The status is reset before the throw, so the same Estado can be used again after the
        // exception is caught.
        m_estado->init();
        throw e;
    }
}

void Estado::limpia() { m_estado->init(); }

} // namespace Fb
