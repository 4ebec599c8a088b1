<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>Dialogs</name>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Укажите ISO-образ для записи</source>
        <translation>Choose the ISO image to record</translation>
    </message>
    <message>
        <source>Файлы ISO-образов (*.iso)</source>
        <translation>ISO image files (*.iso)</translation>
    </message>
</context>
<context>
    <name>DiscCheck</name>
    <message>
        <source>Запись невозможна</source>
        <translation>Recording impossible</translation>
    </message>
    <message>
        <source>Запись возможна лишь после предварительной очистки носителя.<byte value="xd"/>Запланировать предварительную очистку?</source>
        <translation>The disc can only be recorded after it has been erased.<byte value="xd"/>Erase it before recording?</translation>
    </message>
    <message>
        <source>Подтверждение очистки</source>
        <translation>Confirm erasing</translation>
    </message>
    <message>
        <source>Запись на носитель %1 не возможна</source>
        <translation>Recording on a %1 disc is not possible</translation>
    </message>
    <message>
        <source>Носитель отсутствует или имеет неизвестный тип</source>
        <translation>No disc in the drive, or a disc of an unknown type</translation>
    </message>
    <message>
        <source>Диск финализирован, его продолжение невозможно.</source>
        <translation>The disc is finalized; it cannot be continued.</translation>
    </message>
    <message>
        <source>Размер проекта превышает объем свободного места на диске</source>
        <translation>The project is larger than the free space on the disc</translation>
    </message>
</context>
<context>
    <name>DriveClaim</name>
    <message>
        <source>Устройство используется другой программой</source>
        <translation>The drive is in use by another program</translation>
    </message>
</context>
<context>
    <name>Format</name>
    <message>
        <source>%1 Мб (%2 байт)</source>
        <translation>%1 MB (%2 bytes)</translation>
    </message>
    <message>
        <source>%1 Мб</source>
        <translation>%1 MB</translation>
    </message>
</context>
<context>
    <name>Help</name>
    <message>
        <source>Файл справки не найден в каталоге программы.</source>
        <translation>The help file was not found in the program folder.</translation>
    </message>
    <message>
        <source>Справка не найдена</source>
        <translation>Help not found</translation>
    </message>
</context>
<context>
    <name>Power</name>
    <message>
        <source>Не удалось выключить компьютер: %1</source>
        <translation>The computer could not be switched off: %1</translation>
    </message>
    <message>
        <source>Выключение компьютера</source>
        <translation>Switching off</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Подтверждение отмены</source>
        <translation>Confirm cancelling</translation>
    </message>
    <message>
        <source>Вы действительно хотите прервать текущую операцию?</source>
        <translation>Do you really want to abort the current operation?</translation>
    </message>
    <message>
        <source>В данный момент выполняется извлечение ветки.<byte value="xd"/>Вы уверены, что хотите прервать его?</source>
        <translation>A branch is being extracted.<byte value="xd"/>Are you sure you want to abort it?</translation>
    </message>
    <message>
        <source>Корректное завершение программы в данный момент невозможно.<byte value="xd"/>Все равно завершить?</source>
        <translation>The program cannot quit cleanly right now.<byte value="xd"/>Quit anyway?</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Начало</source>
        <translation>Home</translation>
    </message>
    <message>
        <source> Далее</source>
        <translation> Next</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Готово</source>
        <translation>Done</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>Вас приветствует Orvenna!</source>
        <translation>Welcome to Orvenna!</translation>
    </message>
    <message>
        <source>Что вы хотите сделать?</source>
        <translation>What do you want to do?</translation>
    </message>
    <message>
        <source>Версия 1.0</source>
        <translation>Version 1.0</translation>
    </message>
    <message>
        <source>Записать новый CD/DVD</source>
        <translation>Record a new CD/DVD</translation>
    </message>
    <message>
        <source>Продолжить CD/DVD</source>
        <translation>Continue a CD/DVD</translation>
    </message>
    <message>
        <source>Очистить RW-диск</source>
        <translation>Erase an RW disc</translation>
    </message>
    <message>
        <source>Подготовить ISO-образ</source>
        <translation>Prepare an ISO image</translation>
    </message>
    <message>
        <source>Записать ISO-образ на диск</source>
        <translation>Record an ISO image</translation>
    </message>
    <message>
        <source>Получить информацию</source>
        <translation>Get information</translation>
    </message>
    <message>
        <source>Выбор устройства:</source>
        <translation>Drive:</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>Добавление файлов</source>
        <translation>Adding files</translation>
    </message>
    <message>
        <source>Укажите файлы и каталоги для записи с помощью меню или Drag&amp;Drop.</source>
        <translation>Choose the files and folders to record with the menu or by drag and drop.</translation>
    </message>
    <message>
        <source>Шаг 1 из 3</source>
        <translation>Step 1 of 3</translation>
    </message>
    <message>
        <source>0 Мб (0 байт)</source>
        <translation>0 MB (0 bytes)</translation>
    </message>
    <message>
        <source>Расположение файла:</source>
        <translation>File location:</translation>
    </message>
    <message>
        <source>Размер файла:</source>
        <translation>File size:</translation>
    </message>
    <message>
        <source>Время последнего изменения:</source>
        <translation>Last modified:</translation>
    </message>
    <message>
        <source>Размер проекта:</source>
        <translation>Project size:</translation>
    </message>
    <message>
        <source>Свободно на диске:</source>
        <translation>Free on the disc:</translation>
    </message>
    <message>
        <source>Поверх всех окон</source>
        <translation>Stay on top</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Создать каталог</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>Добавить каталог</source>
        <translation>Add folder</translation>
    </message>
    <message>
        <source>Добавить файлы</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>Развернуть все</source>
        <translation>Expand all</translation>
    </message>
    <message>
        <source>Свернуть все</source>
        <translation>Collapse all</translation>
    </message>
    <message>
        <source>Запуск</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Название проекта:</source>
        <translation>Project name:</translation>
    </message>
    <message>
        <source>Название каталога:</source>
        <translation>Folder name:</translation>
    </message>
    <message>
        <source>Размер содержимого:</source>
        <translation>Size of contents:</translation>
    </message>
    <message>
        <source>Файл &quot;%1&quot; не найден.<byte value="xd"/>Возможно он был перемещен или удален.</source>
        <translation>File &quot;%1&quot; not found.<byte value="xd"/>It may have been moved or deleted.</translation>
    </message>
    <message>
        <source>Файл не найден</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>... и ещё %1</source>
        <translation>... and %1 more</translation>
    </message>
    <message>
        <source>Следующие файлы и каталоги не будут записаны:</source>
        <translation>The following files and folders will not be recorded:</translation>
    </message>
    <message>
        <source>Следующие имена будут сокращены:</source>
        <translation>The following names will be shortened:</translation>
    </message>
    <message>
        <source>Продолжить?</source>
        <translation>Continue?</translation>
    </message>
    <message>
        <source>Внимание</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Запись невозможна</source>
        <translation>Recording impossible</translation>
    </message>
    <message>
        <source>Проект пуст</source>
        <translation>The project is empty</translation>
    </message>
    <message>
        <source>Сохранить проект в ISO-образ как...</source>
        <translation>Save the project as an ISO image...</translation>
    </message>
    <message>
        <source>Файлы ISO-образов (*.iso)</source>
        <translation>ISO image files (*.iso)</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: ссылка ведёт в каталог выше неё</source>
        <translation>&quot;%1&quot;: the link leads to a folder above it</translation>
    </message>
    <message>
        <source>&quot;/&quot;: корневой каталог системы не добавляется</source>
        <translation>&quot;/&quot;: the system&apos;s root folder cannot be added</translation>
    </message>
    <message>
        <source>В данной ветке уже присутствует элемент &quot;%1&quot;.<byte value="xd"/>Заменить его?</source>
        <translation>This branch already holds an item &quot;%1&quot;.<byte value="xd"/>Replace it?</translation>
    </message>
    <message>
        <source>Замена элемента</source>
        <translation>Replace item</translation>
    </message>
    <message>
        <source>Укажите каталог для добавления</source>
        <translation>Choose the folder to add</translation>
    </message>
    <message>
        <source>Укажите файлы для добавления</source>
        <translation>Choose the files to add</translation>
    </message>
    <message>
        <source>Все файлы (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>Новая папка</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>Новая папка %1</source>
        <translation>New folder %1</translation>
    </message>
    <message>
        <source>нет носителя</source>
        <translation>no disc</translation>
    </message>
    <message>
        <source>диск закрыт</source>
        <translation>disc closed</translation>
    </message>
</context>
<context>
    <name>TForm4</name>
    <message>
        <source>Запись невозможна</source>
        <translation>Recording impossible</translation>
    </message>
    <message>
        <source>Настройки записи</source>
        <translation>Recording settings</translation>
    </message>
    <message>
        <source>Укажите желаемые параметры записи.</source>
        <translation>Choose the recording settings.</translation>
    </message>
    <message>
        <source>Шаг 1 из 2</source>
        <translation>Step 1 of 2</translation>
    </message>
    <message>
        <source>Шаг 2 из 3</source>
        <translation>Step 2 of 3</translation>
    </message>
    <message>
        <source>Скорость записи:</source>
        <translation>Write speed:</translation>
    </message>
    <message>
        <source>Очистить перед записью</source>
        <translation>Erase before recording</translation>
    </message>
    <message>
        <source>Финализировать диск</source>
        <translation>Finalize the disc</translation>
    </message>
    <message>
        <source>Размер буфера чтения:</source>
        <translation>Read buffer size:</translation>
    </message>
    <message>
        <source>Сделать диск загрузочным</source>
        <translation>Make the disc bootable</translation>
    </message>
    <message>
        <source>Метка диска:</source>
        <translation>Disc label:</translation>
    </message>
    <message>
        <source>Составитель:</source>
        <translation>Preparer:</translation>
    </message>
    <message>
        <source>Издатель:</source>
        <translation>Publisher:</translation>
    </message>
    <message>
        <source>Авторские права:</source>
        <translation>Copyright:</translation>
    </message>
    <message>
        <source>Время записи:</source>
        <translation>Recorded:</translation>
    </message>
    <message>
        <source>Программа записи:</source>
        <translation>Recorded with:</translation>
    </message>
    <message>
        <source>Устройство не готово</source>
        <translation>The drive is not ready</translation>
    </message>
    <message>
        <source>Запись не возможна</source>
        <translation>Recording not possible</translation>
    </message>
    <message>
        <source>Укажите загрузочный образ</source>
        <translation>Choose the boot image</translation>
    </message>
    <message>
        <source>Образы дискет (*.img)</source>
        <translation>Floppy images (*.img)</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>%1x (%2 Кб/с)</source>
        <translation>%1x (%2 KB/s)</translation>
    </message>
    <message>
        <source>Проверить записанные данные</source>
        <translation>Verify the written data</translation>
    </message>
</context>
<context>
    <name>TForm5</name>
    <message>
        <source>Выполнение задания</source>
        <translation>Running the task</translation>
    </message>
    <message>
        <source>Дождитесь окончания выполнения всех операций.</source>
        <translation>Wait until all operations have finished.</translation>
    </message>
    <message>
        <source>Шаг 2 из 2</source>
        <translation>Step 2 of 2</translation>
    </message>
    <message>
        <source>Шаг 3 из 3</source>
        <translation>Step 3 of 3</translation>
    </message>
    <message>
        <source>Извлечь диск по окончании</source>
        <translation>Eject the disc when finished</translation>
    </message>
    <message>
        <source>Выключить компьютер по окончании</source>
        <translation>Shut down the computer when finished</translation>
    </message>
    <message>
        <source>Быстрая очистка диска</source>
        <translation>Quick erase of the disc</translation>
    </message>
    <message>
        <source>Прошло:</source>
        <translation>Elapsed:</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>%1/%2 Мб</source>
        <translation>%1/%2 MB</translation>
    </message>
    <message>
        <source>Осталось:</source>
        <translation>Remaining:</translation>
    </message>
    <message>
        <source>Буфер чтения:</source>
        <translation>Read buffer:</translation>
    </message>
    <message>
        <source>Буфер привода:</source>
        <translation>Drive buffer:</translation>
    </message>
    <message>
        <source>Полная очистка диска на %1</source>
        <translation>Full erase of the disc at %1</translation>
    </message>
    <message>
        <source>Очистка завершена с ошибкой</source>
        <translation>Erasing ended with an error</translation>
    </message>
    <message>
        <source>Очистка успешно завершена</source>
        <translation>Erasing finished successfully</translation>
    </message>
    <message>
        <source>Запись на %1</source>
        <translation>Recording at %1</translation>
    </message>
    <message>
        <source>Запись образа на диск</source>
        <translation>Recording the image on the disc</translation>
    </message>
    <message>
        <source>Подготовка ISO-образа</source>
        <translation>Preparing the ISO image</translation>
    </message>
    <message>
        <source>Запись завершена с ошибкой</source>
        <translation>Recording ended with an error</translation>
    </message>
    <message>
        <source>Запись завершена с ошибкой: %1</source>
        <translation>Recording ended with an error: %1</translation>
    </message>
    <message>
        <source>Ошибка записи</source>
        <translation>Recording error</translation>
    </message>
    <message>
        <source>Запись успешно завершена</source>
        <translation>Recording finished successfully</translation>
    </message>
    <message>
        <source>Завершение сессии...</source>
        <translation>Closing the session...</translation>
    </message>
    <message>
        <source>100% - Завершение сессии</source>
        <translation>100% - Closing the session</translation>
    </message>
    <message>
        <source>Очистка не возможна</source>
        <translation>Erasing not possible</translation>
    </message>
    <message>
        <source>Запись невозможна</source>
        <translation>Recording impossible</translation>
    </message>
    <message>
        <source>Проверка записанных данных</source>
        <translation>Verifying the written data</translation>
    </message>
    <message>
        <source>Проверка завершена: данные совпадают с исходными</source>
        <translation>Verified: the disc matches the source data</translation>
    </message>
    <message>
        <source>Данные файла «%1» на диске отличаются от исходных (сектор %2).</source>
        <translation>The data of the file “%1” on the disc differ from the source (sector %2).</translation>
    </message>
    <message>
        <source>Не удалось прочитать сектор %1 файла «%2».</source>
        <translation>Sector %1 of the file “%2” could not be read.</translation>
    </message>
    <message>
        <source>Проверка завершена с ошибкой: %1</source>
        <translation>Verification failed: %1</translation>
    </message>
    <message>
        <source>Проверка завершена с ошибкой</source>
        <translation>Verification failed</translation>
    </message>
    <message>
        <source>Ошибка проверки</source>
        <translation>Verification error</translation>
    </message>
    <message>
        <source>Буфер привода после первой секунды не измерялся; средняя скорость записи: %1 Кб/с</source>
        <translation>Drive buffer not measured after the first second; average write speed: %1 KB/s</translation>
    </message>
    <message>
        <source>Буфер привода: минимум %1% после первой секунды, опустошений: %2; средняя скорость записи: %3 Кб/с</source>
        <translation>Drive buffer: lowest %1% after the first second, empty %2 times; average write speed: %3 KB/s</translation>
    </message>
    <message>
        <source>Файл образа &quot;%1&quot; записан не полностью.</source>
        <translation>The image file &quot;%1&quot; is incomplete.</translation>
    </message>
</context>
<context>
    <name>TForm6</name>
    <message>
        <source>Носитель:</source>
        <translation>Disc:</translation>
    </message>
    <message>
        <source>Скорость:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>Статус:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Занято:</source>
        <translation>Used:</translation>
    </message>
    <message>
        <source>Свободно:</source>
        <translation>Free:</translation>
    </message>
    <message>
        <source>Метка диска:</source>
        <translation>Disc label:</translation>
    </message>
    <message>
        <source>Составитель:</source>
        <translation>Preparer:</translation>
    </message>
    <message>
        <source>Издатель:</source>
        <translation>Publisher:</translation>
    </message>
    <message>
        <source>Copyright:</source>
        <translation>Copyright:</translation>
    </message>
    <message>
        <source>Время записи:</source>
        <translation>Recorded:</translation>
    </message>
    <message>
        <source>Программа:</source>
        <translation>Program:</translation>
    </message>
    <message>
        <source>Информация о диске/приводе</source>
        <translation>Disc and drive information</translation>
    </message>
    <message>
        <source>Здесь представлена подробная информация о диске и приводе.</source>
        <translation>Detailed information about the disc and the drive.</translation>
    </message>
    <message>
        <source>Шаг 1 из 2</source>
        <translation>Step 1 of 2</translation>
    </message>
    <message>
        <source>Название устройства</source>
        <translation>Drive name</translation>
    </message>
    <message>
        <source>Чтение</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Защита от пустого буфера</source>
        <translation>Buffer underrun protection</translation>
    </message>
    <message>
        <source>Закрыт</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>Открыт</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>TForm7</name>
    <message>
        <source>Настройки очистки</source>
        <translation>Erase settings</translation>
    </message>
    <message>
        <source>Укажите желаемые параметры очистки.</source>
        <translation>Choose the erase settings.</translation>
    </message>
    <message>
        <source>Шаг 1 из 2</source>
        <translation>Step 1 of 2</translation>
    </message>
    <message>
        <source>Быстрая очистка диска</source>
        <translation>Quick erase of the disc</translation>
    </message>
    <message>
        <source>Информация физически не удаляется, очищается лишь заголовок диска. Применяется для повседневной очистки.</source>
        <translation>The data is not physically removed; only the disc&apos;s header is cleared. For everyday erasing.</translation>
    </message>
    <message>
        <source>Полная очистка диска</source>
        <translation>Full erase of the disc</translation>
    </message>
    <message>
        <source>Вся информация удаляется физически. Применяется для уничтожения конфиденциальных данных.</source>
        <translation>All data is physically removed. For destroying confidential data.</translation>
    </message>
    <message>
        <source>Скорость:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>Устройство не готово</source>
        <translation>The drive is not ready</translation>
    </message>
    <message>
        <source>Очистка не возможна</source>
        <translation>Erasing not possible</translation>
    </message>
    <message>
        <source>Вставьте перезаписываемый диск для очистки</source>
        <translation>Insert a rewritable disc to erase</translation>
    </message>
    <message>
        <source>Диск не перезаписываемый</source>
        <translation>The disc is not rewritable</translation>
    </message>
</context>
<context>
    <name>TForm8</name>
    <message>
        <source>Ошибка при создании каталога.<byte value="xd"/>Возможно диск защищен от записи.</source>
        <translation>Error creating a folder.<byte value="xd"/>The disc may be write-protected.</translation>
    </message>
    <message>
        <source>Ошибка при извлечении файла:<byte value="xd"/></source>
        <translation>Error extracting a file:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Сессия  %1 - %2 Мб</source>
        <translation>Session %1 - %2 MB</translation>
    </message>
    <message>
        <source>Содержимое диска</source>
        <translation>Disc contents</translation>
    </message>
    <message>
        <source>Тут отображены все сессии, найденные на диске.</source>
        <translation>All sessions found on the disc are shown here.</translation>
    </message>
    <message>
        <source>Шаг 2 из 2</source>
        <translation>Step 2 of 2</translation>
    </message>
    <message>
        <source>Расположение файла:</source>
        <translation>File location:</translation>
    </message>
    <message>
        <source>Размер файла:</source>
        <translation>File size:</translation>
    </message>
    <message>
        <source>Время последнего изменения:</source>
        <translation>Last modified:</translation>
    </message>
    <message>
        <source>Извлечь выделенное</source>
        <translation>Extract selection</translation>
    </message>
    <message>
        <source>Извлечение...</source>
        <translation>Extracting...</translation>
    </message>
    <message>
        <source>Ошибка получения сессий</source>
        <translation>Error reading the sessions</translation>
    </message>
    <message>
        <source>Сессии не обнаружены</source>
        <translation>No sessions found</translation>
    </message>
    <message>
        <source>Название каталога:</source>
        <translation>Folder name:</translation>
    </message>
    <message>
        <source>Размер содержимого:</source>
        <translation>Size of contents:</translation>
    </message>
    <message>
        <source>Номер сессии:</source>
        <translation>Session number:</translation>
    </message>
    <message>
        <source>Размер сессии:</source>
        <translation>Session size:</translation>
    </message>
    <message>
        <source>Укажите каталог для сохранения</source>
        <translation>Choose the folder to save to</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>THelpWindow</name>
    <message>
        <source>Orvenna - Справка</source>
        <translation>Orvenna - Help</translation>
    </message>
</context>
</TS>
