#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

// Búsqueda por palabras: el texto buscado se pasa a mayúsculas y se corta en los blancos;
// las palabras vacías (blancos al inicio o seguidos) no cuentan. Un valor coincide cuando
// contiene todas las palabras, en cualquier orden; cada palabra consume la aparición que
// encontró, así que una palabra escrita dos veces debe aparecer dos veces.
// La usan las listas de selección, la búsqueda de entradas y el cambio de precios.
class BuscaPalabras
{
public:
    BuscaPalabras() = default;
    explicit BuscaPalabras(const QString &texto) { ponTexto(texto); }

    void ponTexto(const QString &texto);
    const QStringList &palabras() const { return m_palabras; }
    bool vacia() const { return m_palabras.isEmpty(); }

    // Sin palabras todo coincide
    bool coincide(const QString &valor) const;

    // Tramos del texto mostrado que se pintan resaltados: cada palabra en su primera
    // aparición que no esté ya pintada (se busca más adelante hasta 10 veces más)
    struct Tramo
    {
        int inicio = 0;
        int largo = 0;
        bool operator==(const Tramo &o) const { return inicio == o.inicio && largo == o.largo; }
    };
    QList<Tramo> tramos(const QString &texto) const;

    // Mayúsculas carácter por carácter (mismas posiciones que el texto original)
    static QString mayusculas(const QString &texto);
    static QStringList separa(const QString &texto);

private:
    QStringList m_palabras;
};

// Color de fondo de las palabras encontradas (amarillo claro)
inline QColor ColorResaltado()
{
    return QColor(246, 253, 153);
}

// Delegado de rejilla: dibuja el texto de la celda (2 px a la izquierda, 3 arriba) y, en la
// columna de búsqueda, pinta las palabras encontradas con el fondo de resaltado.
class DelegadoResaltado : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DelegadoResaltado(const BuscaPalabras *busqueda, QObject *padre = nullptr);

    void ponColumnaBusqueda(int columna) { m_columna = columna; }
    int columnaBusqueda() const { return m_columna; }
    // Las columnas desde 'desde' se muestran en mayúsculas (-1 = ninguna)
    void ponMayusculasDesde(int desde) { m_mayusculasDesde = desde; }
    // Texto que se muestra en la celda (con las mayúsculas si tocan)
    QString textoMostrado(const QModelIndex &indice) const;

    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;

private:
    const BuscaPalabras *m_busqueda;
    int m_columna = -1;
    int m_mayusculasDesde = -1;
};
