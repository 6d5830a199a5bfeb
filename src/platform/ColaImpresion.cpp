/*
 * Queries the local CUPS server over IPP to check a printer and follow one print job through the
 * queue. The SeguimientoCola constructor records the highest existing job id of the user, so it
 * must be built before printing; otherwise the new job would count as old. revisaAntes checks
 * whether the printer is stopped or refuses jobs. After printing, sigue looks for a job above that
 * id with the given title and polls its state and the printer's state until it ends or the time
 * limit passes. TraduceRazonesCola and UneMotivo turn the IPP reason keywords into the Spanish
 * motivo texts.
 */
#include "platform/ColaImpresion.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cups/cups.h>

namespace {

// Nombre de la cola sin la instancia ("Cola/instancia" en CUPS)
QByteArray NombreCola(const QString &impresora)
{
    // An empty name gives an empty queue, which ConsultaImpresoraCups treats as an unknown
    // printer.
    return impresora.section(QLatin1Char('/'), 0, 0).toUtf8();
}

// Collects every value of the attribute; a missing attribute or a null string adds nothing.
QStringList Textos(ipp_t *resp, const char *nombre)
{
    QStringList r;
    if (ipp_attribute_t *a = ippFindAttribute(resp, nombre, IPP_TAG_ZERO))
        for (int i = 0; i < ippGetCount(a); ++i)
            if (const char *s = ippGetString(a, i, nullptr))
                r << QString::fromUtf8(s);
    return r;
}

// Reads only the first value of the attribute; omision when the attribute is missing.
int Entero(ipp_t *resp, const char *nombre, int omision = 0)
{
    ipp_attribute_t *a = ippFindAttribute(resp, nombre, IPP_TAG_ZERO);
    return a ? ippGetInteger(a, 0) : omision;
}

// Mensaje de texto y razones, sin repetir
QString UneMotivo(const QString &mensaje, const QStringList &razones)
{
    // Message "Out of paper" with reasons {"media-empty-error"} gives "Out of paper; sin papel".
    // The translated reasons are left out when they equal the message.
    QStringList partes;
    if (!mensaje.trimmed().isEmpty())
        partes << mensaje.trimmed();
    const QString traducidas = TraduceRazonesCola(razones);
    if (!traducidas.isEmpty() && !partes.contains(traducidas))
        partes << traducidas;
    return partes.join(QStringLiteral("; "));
}

// Returns null both when there is no reply and when the IPP status is above the successful range,
// so the caller can try the classes path. A non-null reply belongs to the caller, which must
// ippDelete it.
ipp_t *PideImpresora(const QByteArray &cola, const char *carpeta)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/%s/%s", carpeta,
                     cola.constData());
    static const char *const atributos[] = {"printer-state", "printer-state-message", "printer-state-reasons",
                                            "printer-is-accepting-jobs"};
    ipp_t *req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, atributos);
    ipp_t *resp = cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/");
    if (resp && ippGetStatusCode(resp) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(resp);
        return nullptr;
    }
    return resp;
}

struct EstadoTrabajo
{
    bool leido = false;
    int estado = 0; // IPP_JSTATE_*
    QString motivo;
};

// leido is set only on a successful status; otherwise estado stays 0. The printer's message about
// the job is preferred over the job's own message, and both reason lists are merged.
EstadoTrabajo ConsultaTrabajo(int id)
{
    EstadoTrabajo t;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", id);
    static const char *const atributos[] = {"job-state", "job-state-reasons", "job-state-message",
                                            "job-printer-state-message", "job-printer-state-reasons"};
    ipp_t *req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, atributos);
    ipp_t *resp = cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/");
    if (!resp)
        return t;
    if (ippGetStatusCode(resp) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        t.leido = true;
        t.estado = Entero(resp, "job-state");
        QString mensaje = Textos(resp, "job-printer-state-message").join(QLatin1Char(' '));
        if (mensaje.trimmed().isEmpty())
            mensaje = Textos(resp, "job-state-message").join(QLatin1Char(' '));
        t.motivo = UneMotivo(mensaje, Textos(resp, "job-state-reasons") + Textos(resp, "job-printer-state-reasons"));
    }
    ippDelete(resp);
    return t;
}

// Trabajos propios de la cola: el de número más alto con ese título después de 'desde'
int BuscaTrabajo(const QByteArray &cola, int desde, const QString &titulo, int *ultimo = nullptr)
{
    cups_job_t *trabajos = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabajos, cola.constData(), 1, CUPS_WHICHJOBS_ALL);
    int hallado = 0, maximo = 0;
    for (int i = 0; i < n; ++i) {
        const cups_job_t &j = trabajos[i];
        maximo = std::max(maximo, j.id);
        if (j.id > desde && j.id > hallado && (titulo.isEmpty() || QString::fromUtf8(j.title) == titulo))
            hallado = j.id;
    }
    cupsFreeJobs(n, trabajos);
    if (ultimo)
        *ultimo = maximo;
    return hallado;
}

// Pausa corta que deja pintar la ventana (sin atender teclado ni ratón)
void Pausa(int ms)
{
    if (!QCoreApplication::instance()) {
        QThread::msleep(ms);
        return;
    }
    QEventLoop bucle;
    QTimer::singleShot(ms, &bucle, &QEventLoop::quit);
    bucle.exec(QEventLoop::ExcludeUserInputEvents);
}

QString Motivo(const QString &m)
{
    return m.isEmpty() ? QStringLiteral("la cola no dio el motivo") : m;
}

} // namespace

// Suffixes are stripped first, so "media-empty-error" and "media-empty-warning" get the same text.
// Unknown reasons pass through unchanged. Equal translations appear once: "media-empty" and
// "media-needed" give a single "sin papel". The parts are joined with ", ".
QString TraduceRazonesCola(const QStringList &razones)
{
    static const QHash<QString, QString> conocidas{
        {QStringLiteral("paused"), QStringLiteral("la impresora está en pausa")},
        {QStringLiteral("media-empty"), QStringLiteral("sin papel")},
        {QStringLiteral("media-needed"), QStringLiteral("sin papel")},
        {QStringLiteral("media-jam"), QStringLiteral("papel atorado")},
        {QStringLiteral("cover-open"), QStringLiteral("tapa abierta")},
        {QStringLiteral("door-open"), QStringLiteral("puerta abierta")},
        {QStringLiteral("toner-empty"), QStringLiteral("sin tóner")},
        {QStringLiteral("marker-supply-empty"), QStringLiteral("sin tinta o tóner")},
        {QStringLiteral("offline"), QStringLiteral("impresora fuera de línea")},
        {QStringLiteral("shutdown"), QStringLiteral("impresora apagada")},
        {QStringLiteral("connecting-to-device"), QStringLiteral("conectando con la impresora")},
        {QStringLiteral("timed-out"), QStringLiteral("la impresora no responde")},
        {QStringLiteral("printer-stopped"), QStringLiteral("la impresora se detuvo")},
        {QStringLiteral("job-canceled-by-user"), QStringLiteral("un usuario canceló el trabajo")},
        {QStringLiteral("job-canceled-by-operator"), QStringLiteral("el operador canceló el trabajo")},
        {QStringLiteral("job-canceled-at-device"), QStringLiteral("se canceló en la impresora")},
        {QStringLiteral("aborted-by-system"), QStringLiteral("la cola abortó el trabajo")},
        {QStringLiteral("document-format-error"), QStringLiteral("error en el formato del documento")},
        {QStringLiteral("document-unprintable-error"), QStringLiteral("el documento no se puede imprimir")},
        {QStringLiteral("document-format-not-supported"), QStringLiteral("la impresora no acepta ese formato")},
        {QStringLiteral("job-hold-until-specified"), QStringLiteral("el trabajo está retenido")},
        {QStringLiteral("unsupported-document-format"), QStringLiteral("la impresora no acepta ese formato")},
    };
    static const QStringList mudas{QStringLiteral("none"), QStringLiteral("processing-to-stop-point"),
                                   QStringLiteral("job-completed-successfully"), QStringLiteral("job-printing"),
                                   QStringLiteral("job-queued"), QStringLiteral("job-incoming"),
                                   QStringLiteral("job-data-insufficient"), QStringLiteral("job-transforming")};
    QStringList r;
    for (QString razon : razones) {
        razon = razon.trimmed();
        // Each suffix is tried once, in this order: "x-report-error" loses "-error" and then
        // "-report".
        for (const char *sufijo : {"-error", "-warning", "-report"})
            if (razon.endsWith(QLatin1String(sufijo)))
                razon.chop(int(qstrlen(sufijo)));
        if (razon.isEmpty() || mudas.contains(razon))
            continue;
        const QString t = conocidas.value(razon, razon);
        if (!r.contains(t))
            r << t;
    }
    return r.join(QStringLiteral(", "));
}

// Tries the printers path and then the classes path, so class queues are found too. existe stays
// false when neither replies. A missing printer-state counts as idle. A missing accepting-jobs
// attribute leaves aceptaTrabajos true.
EstadoImpresoraCups ConsultaImpresoraCups(const QString &impresora)
{
    EstadoImpresoraCups e;
    const QByteArray cola = NombreCola(impresora);
    if (cola.isEmpty())
        return e;
    ipp_t *resp = PideImpresora(cola, "printers");
    if (!resp)
        resp = PideImpresora(cola, "classes");
    if (!resp)
        return e;
    e.existe = true;
    e.estado = Entero(resp, "printer-state", IPP_PSTATE_IDLE);
    if (ipp_attribute_t *a = ippFindAttribute(resp, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        e.aceptaTrabajos = ippGetBoolean(a, 0);
    e.motivo = UneMotivo(Textos(resp, "printer-state-message").join(QLatin1Char(' ')),
                         Textos(resp, "printer-state-reasons"));
    ippDelete(resp);
    return e;
}

// If CUPS does not know the printer, m_esCups stays false and every later call returns
// SinSeguimiento. The search here only fills m_ultimo; its own result is discarded.
SeguimientoCola::SeguimientoCola(const QString &impresora) : m_impresora(impresora)
{
    m_esCups = ConsultaImpresoraCups(impresora).existe;
    if (m_esCups)
        BuscaTrabajo(NombreCola(impresora), 0, QString(), &m_ultimo);
}

// Refusing jobs is checked first, so a printer that is both stopped and refusing reports Rechaza.
ResultadoCola SeguimientoCola::revisaAntes() const
{
    ResultadoCola r;
    if (!m_esCups)
        return r;
    const EstadoImpresoraCups e = ConsultaImpresoraCups(m_impresora);
    if (!e.aceptaTrabajos) {
        r.estado = EstadoCola::Rechaza;
        r.motivo = e.motivo;
        r.mensaje = QStringLiteral("La impresora \"%1\" no acepta trabajos: %2.").arg(m_impresora, Motivo(e.motivo));
    } else if (e.estado == IPP_PSTATE_STOPPED) {
        r.estado = EstadoCola::Detenida;
        r.motivo = e.motivo;
        r.mensaje = QStringLiteral("La impresora \"%1\" está detenida: %2.").arg(m_impresora, Motivo(e.motivo));
    }
    return r;
}

ResultadoCola SeguimientoCola::sigue(const QString &titulo, int msLimite) const
{
    ResultadoCola r;
    if (!m_esCups)
        return r;
    const QByteArray cola = NombreCola(m_impresora);
    // A negative limit counts as zero: the job's state is read once, and a pending job returns
    // EnCola.
    const QDeadlineTimer plazo(std::max(0, msLimite));
    // El trabajo ya está en la cola cuando QPrinter o lp terminan; se busca unas veces por si tarda
    for (int intento = 0; r.trabajo == 0 && intento < 5; ++intento) {
        r.trabajo = BuscaTrabajo(cola, m_ultimo, titulo);
        if (r.trabajo == 0)
            Pausa(100);
    }
    // If the job never appeared and the printer accepts jobs, the result is NoLlego with CUPS's
    // last error text as the reason. Otherwise it is Rechaza with the printer's own reason.
    if (r.trabajo == 0) {
        const EstadoImpresoraCups e = ConsultaImpresoraCups(m_impresora);
        r.estado = e.aceptaTrabajos ? EstadoCola::NoLlego : EstadoCola::Rechaza;
        r.motivo = e.aceptaTrabajos ? QString::fromUtf8(cupsLastErrorString()) : e.motivo;
        if (r.estado == EstadoCola::Rechaza)
            r.mensaje = QStringLiteral("La impresora \"%1\" no aceptó el trabajo: %2.").arg(m_impresora, Motivo(r.motivo));
        else
            r.mensaje = QStringLiteral("El trabajo \"%1\" no llegó a la cola de la impresora \"%2\".").arg(titulo, m_impresora);
        return r;
    }
    // El trabajo terminó mal: estado y mensaje con el número, la impresora y el motivo de la cola
    const auto falla = [&](EstadoCola estado, const char *texto) {
        r.estado = estado;
        r.mensaje = QString::fromUtf8(texto).arg(r.trabajo).arg(m_impresora, Motivo(r.motivo));
        return r;
    };
    for (;;) {
        const EstadoTrabajo t = ConsultaTrabajo(r.trabajo);
        r.motivo = t.motivo;
        // A failed read maps to 0 and falls into default, so the job is treated as pending and
        // polling goes on.
        switch (t.leido ? t.estado : 0) {
        case IPP_JSTATE_COMPLETED:
            r.estado = EstadoCola::Terminado;
            return r;
        case IPP_JSTATE_CANCELED:
            return falla(EstadoCola::Cancelado, "Se canceló el trabajo %1 en la impresora \"%2\": %3.");
        case IPP_JSTATE_ABORTED:
            return falla(EstadoCola::Abortado, "La cola abortó el trabajo %1 en la impresora \"%2\": %3.");
        case IPP_JSTATE_STOPPED:
            return falla(EstadoCola::Detenida, "Se detuvo el trabajo %1 en la impresora \"%2\": %3.");
        default:
            break;
        }
        // Pendiente o imprimiéndose: si la impresora se detuvo, el trabajo no saldrá solo
        const EstadoImpresoraCups e = ConsultaImpresoraCups(m_impresora);
        if (e.existe && e.estado == IPP_PSTATE_STOPPED) {
            r.estado = EstadoCola::Detenida;
            // Prefers the printer's reason and falls back to the job's reason when the printer
            // gives none.
            r.motivo = e.motivo.isEmpty() ? t.motivo : e.motivo;
            r.mensaje = QStringLiteral("La impresora \"%1\" se detuvo y el trabajo %2 quedó en la cola: %3.")
                            .arg(m_impresora)
                            .arg(r.trabajo)
                            .arg(Motivo(r.motivo));
            return r;
        }
        // Checked after the state reads, so a job that finishes at the last moment still reports
        // Terminado.
        if (plazo.hasExpired()) {
            r.estado = EstadoCola::EnCola;
            r.mensaje = QStringLiteral("El trabajo %1 sigue en la cola de la impresora \"%2\".").arg(r.trabajo).arg(m_impresora);
            return r;
        }
        Pausa(150);
    }
}
