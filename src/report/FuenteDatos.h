#pragma once

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

class MemTable;

// Conjunto de datos que lee una forma: campos con nombre y filas.
class FuenteDatos
{
public:
    virtual ~FuenteDatos() = default;
    virtual int numCampos() const = 0;
    virtual QString nombreCampo(int campo) const = 0;
    virtual int numFilas() const = 0;
    virtual QVariant valor(int fila, int campo) const = 0;

    // Índice del campo sin distinguir mayúsculas; -1 si no existe
    int indiceCampo(const QString &nombre) const;
    QStringList nombresCampos() const;
};

// Las filas visibles de una tabla en memoria, en su orden actual
class DatosMemTable : public FuenteDatos
{
public:
    explicit DatosMemTable(const MemTable &tabla) : m_tabla(tabla) {}
    int numCampos() const override;
    QString nombreCampo(int campo) const override;
    int numFilas() const override;
    QVariant valor(int fila, int campo) const override;

private:
    const MemTable &m_tabla;
};

// Tabla simple de valores (la usan el lector de CSV y las pruebas)
class DatosTabla : public FuenteDatos
{
public:
    DatosTabla() = default;
    explicit DatosTabla(QStringList campos) : m_campos(std::move(campos)) {}
    void ponCampos(const QStringList &campos) { m_campos = campos; }
    void agregaFila(QVariantList valores) { m_filas.push_back(std::move(valores)); }
    void vacia() { m_filas.clear(); }

    int numCampos() const override { return int(m_campos.size()); }
    QString nombreCampo(int campo) const override { return m_campos.value(campo); }
    int numFilas() const override { return int(m_filas.size()); }
    QVariant valor(int fila, int campo) const override;

private:
    QStringList m_campos;
    std::vector<QVariantList> m_filas;
};

// Topes de un archivo de datos de fuera; pasarlos da un error que nombra el límite
struct LimitesDatos
{
    static constexpr qsizetype bytes = 256 << 20;
    static constexpr qsizetype columnas = 1000;
    static constexpr qsizetype largoCampo = 32767;
    static constexpr qsizetype renglones = 2000000;
};

// CSV leído del archivo a pedido: guarda sólo dónde empieza cada registro (8 bytes por etiqueta)
// y los dos últimos registros leídos, así que un archivo de un millón de renglones no se carga en
// memoria. Lee igual que LeeCsv (separador, comillas, codificación, renglones en blanco).
class DatosCsv : public FuenteDatos
{
public:
    bool abre(const QString &ruta, QString &error);
    int numCampos() const override { return int(m_campos.size()); }
    QString nombreCampo(int campo) const override { return m_campos.value(campo); }
    int numFilas() const override { return int(m_inicios.size()); }
    QVariant valor(int fila, int campo) const override;

private:
    QStringList registroEn(int indice) const;
    QByteArray bytes(qint64 desde, qint64 hasta) const;
    QString texto(const QByteArray &bytes) const;

    mutable QFile m_archivo;
    qint64 m_fin = 0;
    QStringList m_campos;
    std::vector<qint64> m_inicios;
    QChar m_sep = QLatin1Char(',');
    bool m_cp1252 = false;
    mutable QByteArray m_ventana;
    mutable qint64 m_inicioVentana = 0;
    mutable std::pair<int, QStringList> m_cache[2] = {{-1, {}}, {-1, {}}};
    mutable int m_siguiente = 0;
};

// CSV con una línea de encabezado (separador ",", ";" o tabulador, el que use el encabezado),
// comillas dobles al estilo RFC 4180, UTF-8 o Windows-1252.
bool LeeCsv(const QString &ruta, DatosTabla &tabla, QString &error);
bool LeeCsvDeBytes(const QByteArray &bytes, DatosTabla &tabla, QString &error);
// Primera hoja de un libro (.xlsx, .xls, .ods): el primer renglón da los nombres de los campos.
// Los renglones en blanco (aquí y en el CSV) no dan fila.
bool LeeLibroDatos(const QString &ruta, DatosTabla &tabla, QString &error);
// Libro o CSV, según el contenido del archivo
bool LeeDatos(const QString &ruta, DatosTabla &tabla, QString &error);
// Lo mismo, pero un CSV se lee del archivo a pedido (DatosCsv); nulo y 'error' si no se pudo
std::unique_ptr<FuenteDatos> AbreDatos(const QString &ruta, QString &error);
