/*
 * Manages one Firebird transaction per Transaccion, registered with its Conexion, plus the
 * GuardaTransaccion scope guard. inicia builds the transaction parameter buffer and starts the
 * transaction; confirma and deshace end it. liberaFb drops the transaction when the connection
 * goes away and marks it lost, so a later commit or rollback throws instead of quietly doing
 * nothing. Guards count how deeply they are nested in m_guardas. An inner guard that exits without
 * confirming sets m_condenada, and then the outer guard's confirma rolls back and throws.
 */
#include "db/fbTransaccion.h"

#include "db/fbError.h"

#include <firebird/Interface.h>
#include <ibase.h>

Transaccion::Transaccion(Conexion &conexion) : m_conexion(&conexion) { conexion.registra(this); }

Transaccion::~Transaccion()
{
    // Las consultas que la usan cierran sus cursores y la olvidan
    if (m_conexion)
        m_conexion->avisaFinTransaccion(this);
    // Consultas are told first, so their cursors are closed before the rollback. Removal from the
    // connection comes last.
    liberaFb();
    if (m_conexion)
        m_conexion->quita(this);
}

void Transaccion::inicia()
{
    if (m_tra)
        return;
    if (!m_conexion)
        throw ErrorFb(CodigoFb::SinConexion, QStringLiteral("La transacción no tiene conexión"));
    m_conexion->exigeConexion();
    Fb::Estado est;
    Firebird::IXpbBuilder *tpb = Fb::util()->getXpbBuilder(est.w(), Firebird::IXpbBuilder::TPB, nullptr, 0);
    est.verifica();
    for (unsigned char etiqueta : {isc_tpb_write, isc_tpb_nowait, isc_tpb_rec_version,
                                   isc_tpb_read_committed})
        tpb->insertTag(est.w(), etiqueta);
    const unsigned largo = tpb->getBufferLength(est.w());
    const unsigned char *buf = tpb->getBuffer(est.w());
    Firebird::ITransaction *t = nullptr;
    // The transaction starts only if building the buffer succeeded. The builder is disposed of in
    // either case before any throw.
    if (!est.hayError())
        t = m_conexion->atadura()->startTransaction(est.w(), largo, buf);
    tpb->dispose();
    if (est.hayError())
        m_conexion->lanza(est);
    m_tra = t;
    m_perdida = false;
    // The number changes on each new start, so holders can compare numero() to tell that their
    // transaction was replaced.
    ++m_numero;
}

Firebird::ITransaction *Transaccion::interfaz()
{
    inicia();
    return m_tra;
}

namespace {

[[noreturn]] void LanzaPerdida()
{
    throw ErrorFb(CodigoFb::SinConexion,
                  QStringLiteral("Se perdió la conexión con la base de datos antes de terminar la transacción; "
                                 "no se guardó nada."));
}

} // namespace

void Transaccion::confirma()
{
    if (!m_tra) {
        if (m_perdida)
            LanzaPerdida();
        return;
    }
    Fb::Estado est;
    m_tra->commit(est.w());
    if (est.hayError()) {
        // Sigue activa: el llamador puede deshacer (salvo conexión perdida)
        m_conexion->lanza(est);
    }
    m_tra = nullptr; // commit con éxito suelta la interfaz
}

void Transaccion::deshace()
{
    if (!m_tra) {
        if (m_perdida)
            LanzaPerdida();
        return;
    }
    Fb::Estado est;
    m_tra->rollback(est.w());
    if (est.hayError()) {
        // After a failed rollback, the interface is released and cleared before the throw, so
        // activa() reports false.
        m_tra->release();
        m_tra = nullptr;
        m_conexion->lanza(est);
    }
    m_tra = nullptr;
}

void Transaccion::liberaFb() noexcept
{
    if (!m_tra)
        return;
    // Marked lost, so a later confirma or deshace raises the lost-connection error rather than
    // returning as if nothing had been pending.
    m_perdida = true;
    // When the network is already gone, no rollback call is attempted on the dead connection.
    if (m_conexion && m_conexion->sinRed()) {
        m_tra = nullptr; // conexión perdida: el servidor ya la deshizo
        return;
    }
    Fb::Estado est;
    m_tra->rollback(est.w());
    if (est.hayError())
        m_tra->release();
    m_tra = nullptr;
}

void Transaccion::olvidaConexion() noexcept
{
    liberaFb();
    m_conexion = nullptr;
}

GuardaTransaccion::GuardaTransaccion(Transaccion &t) : m_t(t)
{
    // A guard only joins an outer one while the transaction is active. After the outer guard
    // commits, a new guard starts afresh and clears m_condenada.
    if (m_t.m_guardas > 0 && m_t.activa()) {
        m_interior = true; // se une a la guarda exterior
    } else {
        m_t.inicia();
        m_t.m_condenada = false;
    }
    ++m_t.m_guardas;
}

GuardaTransaccion::~GuardaTransaccion()
{
    --m_t.m_guardas;
    if (m_confirmada)
        return;
    if (m_interior) {
        // An inner guard never rolls back by itself; it only condemns the outer commit.
        m_t.m_condenada = true;
        return;
    }
    m_t.m_condenada = false;
    try {
        m_t.deshace();
    } catch (...) {
        // Un destructor no lanza: si el rollback falla es porque la conexión se perdió y el
        // servidor ya deshizo todo; quien perdió la conexión lo sabe por su propio error
    }
}

void GuardaTransaccion::confirma()
{
    if (m_interior) {
        m_confirmada = true;
        return;
    }
    // Example: outer G1 and inner G2, where G2 is destroyed without confirma. G1.confirma() then
    // rolls back and throws. G1's destructor then calls deshace, which does nothing because m_tra
    // is already null and m_perdida is false.
    if (m_t.m_condenada) {
        m_t.m_condenada = false;
        try {
            m_t.deshace();
        } catch (...) {
        }
        throw ErrorFb(CodigoFb::Interno,
                      QStringLiteral("Una parte de la operación falló y se deshizo; no se guardó nada."));
    }
    m_t.confirma();
    m_confirmada = true;
}
