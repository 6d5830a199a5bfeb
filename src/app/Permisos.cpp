/*
 * Manages the session's permission table, which holds one bit set per module number. Entries are
 * filled at login, reread on demand, and checked against required bits. When a check fails the
 * user is offered authorization by another user, who enters a password in TfAcceso. A single
 * function-local observer is notified after each refresh.
 */
#include "app/Permisos.h"

#include "db/fbError.h"

#include "app/Acceso.h"
#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "common/Mensaje.h"

#include <QApplication>

namespace {

ObservadorPermisos &observador()
{
    static ObservadorPermisos f;
    return f;
}

// Filas de tlv_permisos del usuario actual sobre su entrada
void LeeFilas(Sesion &s)
{
    Consulta q(s.fbDatabase, s.fbViewTrans);
    q.setSql(QStringLiteral("select modulo,acceso from tlv_permisos where usuario=:u"));
    q.asigna(QStringLiteral("u"), s.UsuarioActual);
    // Rows for module numbers outside the table are skipped. A row overwrites its entry whole.
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        const qint64 modulo = q.campo(0).entero();
        if (modulo >= 0 && modulo < qint64(s.Permisos.size()))
            s.Permisos[std::size_t(modulo)] = quint32(q.campo(1).entero());
    }
    q.cierra();
}

} // namespace

void CargaPermisos(Sesion &s)
{
    // Clears everything first so no bits from a previous user remain. The administrator then gets
    // 65535 in every entry, and entry 0 ends up as 1 for every user.
    s.Permisos.fill(0);
    if (s.esAdministrador())
        s.Permisos.fill(65535);
    else
        LeeFilas(s);
    s.Permisos[0] = 1;
}

void RefrescaPermisos(Sesion &s)
{
    // Does not clear before reading, so entries without a row keep their earlier value.
    LeeFilas(s);
    if (observador())
        observador()();
}

ObservadorPermisos PonObservadorPermisos(ObservadorPermisos f)
{
    ObservadorPermisos anterior = std::move(observador());
    observador() = std::move(f);
    return anterior;
}

quint32 PermisoModulo(const Sesion &s, int modulo)
{
    if (modulo < 0 || modulo >= int(s.Permisos.size()))
        return 0;
    return s.Permisos[std::size_t(modulo)];
}

bool TienePermiso(Sesion &s, int modulo, quint32 bits, const QString &accion)
{
    // Requires every requested bit. For example, bits 0x6 against an entry of 0x4 gives 0x4, so
    // the check fails and the user is asked.
    if ((PermisoModulo(s, modulo) & bits) == bits)
        return true;
    const int r = Mensaje(QStringLiteral("No tiene permisos para ") + accion + QStringLiteral("\r") +
                              QStringLiteral("¿Desea que otro usuario lo autorice?"),
                          QStringLiteral("Permisos"), MsjPreguntaNo);
    if (r != IDYES)
        return false;
    return Autoriza(s, modulo, bits, false);
}

bool Autoriza(Sesion &s, int modulo, quint32 bits, bool soloSysdba)
{
    TfAcceso acceso(s.fbDatabase.base(), QApplication::activeWindow());
    if (soloSysdba)
        acceso.fijaUsuario(QString::fromUtf16(kAdministrador));
    if (EjecutaDialogo(acceso) != QDialog::Accepted || !acceso.conectado())
        return false;
    // The administrator authorizes without a permission check.
    if (acceso.usuario() == QStringView(kAdministrador))
        return true;
    try {
        // Unlike TienePermiso, one shared bit is enough. For example, bits 0x6 against an entry of
        // 0x4 passes here.
        if (acceso.accesoModulo(modulo) & bits)
            return true;
    } catch (const ErrorFb &e) {
        // Un error de la base no es lo mismo que no tener acceso
        Mensaje(QStringLiteral("No se pudieron leer los permisos del usuario que autoriza. Revise la conexión con el "
                               "servidor e intente de nuevo.\r") +
                    e.texto(),
                TituloAviso(), MsjError);
        return false;
    }
    Mensaje(QStringLiteral("El usuario seleccionado no tiene acceso"), TituloAviso(), MsjInformacion);
    return false;
}
