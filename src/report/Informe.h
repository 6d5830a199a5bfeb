#pragma once

#include "report/Composicion.h"
#include "report/Dibujante.h"
#include "report/Evaluador.h"
#include "report/FuenteDatos.h"
#include "report/Guion.h"
#include "report/Plantilla.h"

#include <QImage>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;

// Destino de la vuelta de páginas (Informe::dibujaEn): un pintor por página. El PDF y la impresora
// son el mismo destino con otro dispositivo (DestinoPaginado); las imágenes, otro.
class DestinoPaginas
{
public:
    virtual ~DestinoPaginas() = default;
    // Pintor listo para la página 'indice' (desde 0), del tamaño de 'hoja'; nullptr si no se pudo
    virtual QPainter *empieza(const Pagina &hoja, int indice) = 0;
    // La página quedó dibujada; false para parar
    virtual bool termina(int indice) { Q_UNUSED(indice); return true; }
    // Cierra el trabajo; false si falló
    virtual bool cierra() { return true; }
    // Por qué falló, en español
    virtual QString error() const { return {}; }
};

// PDF e impresora: la misma salida sobre un dispositivo paginado (QPdfWriter, QPrinter). Cada hoja
// pone su diseño de página cuando cambia; el pintor empieza en la primera.
class DestinoPaginado : public DestinoPaginas
{
public:
    explicit DestinoPaginado(QPagedPaintDevice &dispositivo);
    ~DestinoPaginado() override;
    QPainter *empieza(const Pagina &hoja, int indice) override;
    bool cierra() override;
    QString error() const override { return m_error; }

private:
    QPagedPaintDevice &m_dispositivo;
    std::unique_ptr<QPainter> m_pintor;
    const Pagina *m_hoja = nullptr;
    QString m_error;
};

// Una forma con sus datos: carga, composición y salida a PDF, a un dispositivo paginado o a imágenes.
// Sin ventanas: la impresión con QPrinter y la vista previa están en ImpresionInforme.h.
//   Informe inf;
//   inf.carga(ruta);                      // false: inf.error() en español
//   inf.ponDatos(&datos);                 // se expone como "frxDBDataset"
//   inf.exportaPdf("salida.pdf");
class Informe
{
public:
    static inline const QString AliasOmision = QStringLiteral("frxDBDataset");

    Informe();
    ~Informe();
    Informe(const Informe &) = delete;
    Informe &operator=(const Informe &) = delete;

    // Carga la forma de un archivo; si no existe o está dañada deja la forma vacía y da false
    bool carga(const QString &ruta);
    void ponForma(const Plantilla &forma);
    const Plantilla &forma() const { return m_forma; }
    // Vacía la forma (sin páginas)
    void vacia();

    // Conjunto de datos bajo un alias (no se adueña de él)
    void ponDatos(const FuenteDatos *datos, const QString &alias = AliasOmision);
    void quitaDatos();

    // Salta etiquetas de una hoja ya usada en parte (la primera banda de datos)
    void ponPrimeraPosicion(int posicion) { m_primeraPosicion = std::max(0, posicion); m_compuesto = m_contado = false; }

    // Título del trabajo de impresión y del PDF (por omisión, el nombre de la forma)
    void ponTitulo(const QString &titulo) { m_titulo = titulo; }
    QString titulo() const;

    // Calibración de la impresora: desplazamiento del papel y escala (1 = sin cambio)
    void ponCalibracion(Longitud dx, Longitud dy, double escala = 1.0);

    // Tiempo máximo para componer y dibujar una página (una forma hostil no cuelga el programa)
    static constexpr int MsPorPaginaOmision = 60000;
    void ponLimitePorPagina(int ms) { m_msPorPagina = ms; }

    // Todas las páginas compuestas a la vez (para revisarlas; se calcula una vez por forma y datos).
    // Las salidas no la usan: componen cada página justo antes de dibujarla y la sueltan después.
    const Composicion &composicion();
    // Páginas y etiquetas del trabajo, contadas sin guardar páginas (una vez por forma y datos)
    const ResumenComposicion &cuenta();
    int numPaginas() { return cuenta().paginas; }

    // Compone con los datos ligados y entrega cada página sin guardarla (otras salidas, p. ej. ZPL)
    ResumenComposicion recorre(const EntregaPagina &entrega) { return componePaginas(entrega); }
    // La vuelta de páginas: compone y dibuja página tras página en el destino, desde 'desde'
    // hasta 'hasta' (incluida; -1 = hasta el final). Las de antes se componen sin dibujarse.
    bool dibujaEn(DestinoPaginas &destino, int desde = 0, int hasta = -1);
    // Dibuja una página: el pintor con el origen en la esquina del papel
    void dibujaPagina(QPainter &p, int indice);
    // Imprime todas las páginas en un dispositivo paginado ya configurado (QPrinter, QPdfWriter)
    bool imprimeEn(QPagedPaintDevice &dispositivo);

    bool exportaPdf(const QString &ruta);
    QImage imagenPagina(int indice, double dpi = 150);
    // Hoja de calibración de la forma: contorno de cada etiqueta de la primera hoja y reglas en
    // milímetros, con la calibración puesta (el pintor con el origen en la esquina del papel)
    void dibujaCalibracion(QPainter &p);
    // Primera hoja de la forma (nula si no tiene páginas) y su diseño de página, a sangre
    const Pagina *primeraHoja() const { return m_forma.paginas.isEmpty() ? nullptr : &m_forma.paginas.first(); }
    static QPageLayout disenoPagina(const Pagina &hoja);

    // Anota un error de una salida de fuera del núcleo (impresora, vista previa)
    void ponError(const QString &error) { m_error = error; }
    const QString &error() const { return m_error; }
    const QStringList &avisos() const { return m_avisos; }
    // Evaluador de los textos con los datos ligados (otras salidas, p. ej. ZPL)
    Evaluador &evaluador() { return m_evaluador; }
    // Guion de la forma, ya compilado (otras salidas, p. ej. ZPL)
    const Guion &guion() { preparaGuion(); return m_guion; }
    bool vacio() const { return m_forma.paginas.isEmpty(); }

private:
    void reinicia();
    // Compila el guion (una vez por forma y datos) y se lo da al dibujante
    void preparaGuion();
    ResumenComposicion componePaginas(const EntregaPagina &entrega);
    // Corre 'dibujo' con el desplazamiento y la escala de la impresora: el único lugar donde se aplican
    void calibrado(QPainter &p, const std::function<void()> &dibujo);

    Plantilla m_forma;
    QString m_ruta;
    QString m_titulo;
    QString m_error;
    QStringList m_avisos;
    Evaluador m_evaluador{&m_avisos};
    Guion m_guion;
    std::unique_ptr<Dibujante> m_dibujante;
    Composicion m_composicion;
    bool m_compuesto = false;
    ResumenComposicion m_cuenta;
    bool m_contado = false;
    bool m_guionListo = false;
    int m_primeraPosicion = 0;
    int m_msPorPagina = MsPorPaginaOmision;
    Longitud m_dx, m_dy;
    double m_escala = 1.0;
};
