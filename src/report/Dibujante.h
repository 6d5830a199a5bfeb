#pragma once

#include "report/CodigoBarras.h"
#include "report/Composicion.h"
#include "report/Evaluador.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QStringList>

#include <memory>

class QPainter;

// Textos ya partidos en renglones, para no volver a acomodar uno que se repite
struct TextosAcomodados;
struct BorraTextosAcomodados
{
    void operator()(TextosAcomodados *t) const;
};

// Texto en 'caja' como lo pone el motor antiguo: renglones desde arriba (o abajo, o al centro)
// separados por 'interlineado', partidos al ancho si 'ajusta'. No recorta: eso lo hace quien llama.
void DibujaTextoEnCaja(QPainter &p, const QRectF &caja, const QString &texto, const QFont &fuente, AlineaH ah, AlineaV av,
                       bool ajusta, double interlineado, TextosAcomodados *cache = nullptr);

// Dibuja con QPainter lo que dice la composición: una misma rutina para PDF, impresora,
// vista previa e imágenes. Cada banda colocada (etiqueta) va dentro de save/restore con su
// desplazamiento y su recorte.
class Dibujante
{
public:
    explicit Dibujante(Evaluador &evaluador, QStringList *avisos = nullptr);
    ~Dibujante();

    // Guion de la forma cuyos manejadores corren antes de dibujar cada banda y vista (puede ser nulo)
    void ponGuion(const class Guion *g);

    // El pintor tiene el origen en la esquina del papel; la escala sale de la resolución del dispositivo
    void dibujaPagina(QPainter &p, const PaginaCompuesta &pagina, int totalPaginas);
    // Una vista en unidades de la forma, con el origen en la esquina de su banda (lo usa el diseñador)
    void dibujaVista(QPainter &p, const Vista &v, const ContextoEvaluacion &c);

    // Tamaño de letra de una vista para el pintor ya escalado a unidades de la forma
    static QFont fuenteQt(const FuenteVista &f);
    // Cómo se codifica y ancla el código de barras de una vista (zoom, alineación, QR)
    static OpcionesCodigo opcionesCodigo(const Vista &v);
    // Familia instalada de métricas iguales a una fuente de Windows; 'negrita' si hace falta engrosarla
    // Registra las fuentes compatibles que no están en fontconfig (una vez)
    static void registraFuentes();
    static QString fuenteCompatible(const QString &nombre, bool *negrita = nullptr);

private:
    // El guion puede avanzar el registro de 'c' (Next) para las vistas que siguen
    void dibujaVistaCon(QPainter &p, const Vista &v, ContextoEvaluacion &c);
    void dibujaConGuion(QPainter &p, const Vista &v, const ContextoEvaluacion &c);
    void dibujaSinGuion(QPainter &p, const Vista &v, const ContextoEvaluacion &c);
    void dibujaMemo(QPainter &p, const Vista &v, const QRectF &r, const ContextoEvaluacion &c);
    void dibujaMarco(QPainter &p, const Vista &v, const QRectF &r);
    void dibujaCodigo(QPainter &p, const Vista &v, const QRectF &r, const ContextoEvaluacion &c);
    void dibujaImagen(QPainter &p, const Vista &v, const QRectF &r, const ContextoEvaluacion &c);
    void dibujaCodigoDeFuente(QPainter &p, const Vista &v, const QRectF &r, const QString &simbologia, const QString &texto);
    void dibujaFigura(QPainter &p, const Vista &v, const QRectF &r);
    void aviso(const QString &t);

    Evaluador &m_ev;
    QStringList *m_avisos;
    QHash<const Vista *, QFont> m_fuentes;
    QHash<const Vista *, QImage> m_imagenes;
    QHash<QString, QImage> m_imagenesDatos;
    QSet<QString> m_avisados;
    const class Guion *m_guion = nullptr;
    QHash<QString, QVariant> m_estado;        // propiedades y variables que dejó el guion
    const QString *m_textoGuion = nullptr;   // texto puesto por el guion a la vista que se dibuja
    const QString *m_archivoGuion = nullptr; // imagen que el guion cargó de un archivo
    bool m_sinCache = false;                  // la vista es una copia cambiada por el guion
    bool m_mostrar = false;                   // el guion puso Visible := True a una vista oculta
    std::unique_ptr<TextosAcomodados, BorraTextosAcomodados> m_textos;
    // Lo que no cambia de una etiqueta a otra en cada vista (se lee de sus atributos una vez)
    struct Fija
    {
        bool recorta = true;
        double interlineado = 2;
        QString simbologiaFuente;
        OpcionesCodigo codigo;
    };
    const Fija &fija(const Vista &v);
    QHash<const Vista *, Fija> m_fijas;
    Fija m_fijaCopia;
};
